// Runs the built program as a sysop would: a child process in a directory.
#pragma once

#include <string>
#include <vector>

namespace callerscope {

struct ProcessResult {
  int exit_code = -1;  // the exit status, or 128 + the signal
  std::string standard_output;
  std::string standard_error;
};

// A standard error on an existing file, opened as a shell's `2>>path` (`append`)
// or `2<>path` opens it.
struct StandardErrorOn {
  std::string path;
  bool append = true;
};

// Runs `argv` in `directory` with `environment` ("NAME=value" entries, and the
// sanitizer options of this process), no terminal and standard input from /dev/null.
// A program of this build runs through the build's emulator, if it has one
// (ForTarget, tests/support/target_program.h); a program of the host as it is.
// With `merge_output`, standard error goes into standard output, as `2>&1` does;
// with `error_on`, onto that file (the result then holds no standard error).
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& directory,
                         const std::vector<std::string>& environment, bool merge_output = false,
                         const StandardErrorOn* error_on = nullptr);

}  // namespace callerscope
