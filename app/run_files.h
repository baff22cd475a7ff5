// What the run and the dry check share about the files a configuration names: the
// four lists in their order, the settings and report labels of each, and the
// existence test of a user file.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/config_file.h"
#include "lists/list_kind.h"
#include "platform/host.h"
#include "platform/run_error.h"

namespace callerscope {

FileId FileIdOf(ListKind kind);
std::optional<ListKind> ListKindOf(FileId file);  // none for clsc.cfg and the user files
const std::string& ListPath(const Settings& settings, ListKind kind);
std::string_view ListName(ListKind kind);  // "AllCards" ...
int ConfigLineOf(ListKind kind);           // 6 ... 9

// A file the run reads, which no list may replace: the user files and the
// clsc.cfg in use.
struct RunInput {
  FileIdentity identity;
  std::string_view name;  // as the refusal names it: "USERS.BBS", ...
};

// Error 5, saying which input it is, when `identity` is one of `inputs`; else 0.
HostStatus RefusalOf(std::span<const RunInput> inputs, const FileIdentity& identity);

// The host path a list line names and the identity of the file there (none when
// there is none), taken from a handle opened neither for reading nor for writing,
// so that an input is never opened for writing. Fails with the error of a lookup,
// or with RefusalOf when the file is an input.
HostStatus IdentifyListTarget(const Host& host, std::string_view path,
                              std::span<const RunInput> inputs, std::string* host_path,
                              std::optional<FileIdentity>* identity);

// The existence test: true when `path` names a regular file that opens read-only.
// It never fails the run; `why` says what kept the file from opening. An open
// that the user's break ended throws UserBreak: that is no missing file.
bool FileExists(Host& host, std::string_view path, std::string* why);

}  // namespace callerscope
