// What the run and the dry check share about the files a configuration names: the
// four lists in their order, the settings and report labels of each, the inputs no
// list may replace, and the existence test of a user file.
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
// clsc.cfg in use. A live board may rename a new file over one while the run
// reads, so an input is known by its open file and by its directory entry.
struct RunInput {
  std::string_view name;                  // as the refusal names it: "USERS.BBS", ...
  FileIdentity file;                      // the file the run has open
  std::optional<FileIdentity> directory;  // the directory of its entry, when the host told
  std::string entry_name;                 // the entry's name there
};

// The input `name` open as `file`, found at `host_path`.
RunInput InputAt(const Host& host, std::string_view name, FileIdentity file,
                 std::string_view host_path);

// Where a list line points: the host path and the entry it names.
struct ListTarget {
  std::string host_path;  // as far as it resolved, on failure
  std::optional<FileIdentity> directory;
  std::string entry_name;
};

// Resolves a list line and identifies the directory its entry stands in.
// Fails with the error of the lookup that failed.
HostStatus LocateList(const Host& host, std::string_view path, ListTarget* target);

// Error 5, saying which input it is, when `file` is an input's open file or the
// entry of `target` (when given) is an input's entry, whatever file it holds now.
// An entry's name is matched ignoring case, as the path rules match names.
HostStatus RefusalOf(std::span<const RunInput> inputs, const std::optional<FileIdentity>& file,
                     const ListTarget* target = nullptr);

// The existence test: true when `path` names a regular file that opens read-only.
// It never fails the run; `why` says what kept the file from opening.
bool FileExists(Host& host, std::string_view path, std::string* why);

}  // namespace callerscope
