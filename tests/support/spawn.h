// The built program started as a child of the test and left running, for tests
// that act on it while it runs (a signal, a pipe they hold): POSIX only.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace callerscope {

// This process's environment with `settings` ("NAME=value") in place of the
// variables of those names. With an LD_PRELOAD among them, the sanitizer's check
// of its own place first is turned off: the stand-in is loaded before it.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& settings);

// Starts the program in `directory` in a session of its own (no terminal), with
// standard input from /dev/null, standard output to the file `output_path`,
// standard error on `error_fd`, `environment`, and SIGINT at its default.
pid_t StartProgram(const std::string& directory, const std::string& output_path, int error_fd,
                   const std::vector<std::string>& environment);

// Waits up to `limit` for the child `pid` to end; kills it when it does not.
bool WaitForEnd(pid_t pid, int* status, std::chrono::milliseconds limit);

}  // namespace callerscope
