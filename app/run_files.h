// What the run and the dry check share about the files a configuration names: the
// four lists in their order, the settings and report labels of each, and the
// existence test of a user file.
#pragma once

#include <array>
#include <optional>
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

// The existence test: true when `path` names a regular file that opens read-only.
// It never fails the run; `why` says what kept the file from opening.
bool FileExists(Host& host, std::string_view path, std::string* why);

}  // namespace callerscope
