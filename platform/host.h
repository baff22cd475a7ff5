// Everything a run needs of the host. main() wires in the real one; tests a
// temporary directory, a fixed clock and captured standard output.
#pragma once

#include <optional>
#include <string>

#include "platform/clock.h"
#include "platform/files.h"

namespace callerscope {

struct Host {
  FileSystem& files;
  const Clock& clock;
  std::optional<std::string> path_variable;  // PATH, when it is set
  OutputFile& standard_output;               // the report line and lists named by an empty line
  char list_separator = ':';                 // of PATH
  char dir_separator = '/';
};

}  // namespace callerscope
