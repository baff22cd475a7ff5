// Everything a run needs of the host. main() wires in the real one; tests an
// in-memory file system or a temporary directory, a fixed clock and a captured
// standard output.
#pragma once

#include <optional>
#include <string>

#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/standard_error.h"

namespace callerscope {

struct Host {
  FileSystem& files;
  const PathRules& paths;
  const Clock& clock;
  std::optional<std::string> path_variable;  // PATH, when it is set
  WritableFile& standard_output;             // the report line and lists named by an empty line
  StandardError& standard_error;             // the console's text and the diagnostic line
};

}  // namespace callerscope
