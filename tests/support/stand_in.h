// The built program as a child process with the preloaded stand-in of
// tests/preload/block_until_signal.cc, which holds a chosen open, read or step
// of a publication where the test wants it (to send Ctrl-C, to kill the
// program, or to start another run meanwhile), or makes the standard error
// refuse writes. Without such settings the stand-in changes nothing. POSIX only.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace callerscope {

// Starts the program in `directory` with `args` and the stand-in preloaded,
// `settings` ("CALLERSCOPE_BLOCK=...") added to this process's environment; no
// terminal, standard input from /dev/null, standard output and error to the
// files `out` and `err`. Returns the child's process id.
pid_t StartWithStandIn(const std::string& directory, const std::vector<std::string>& args,
                       const std::vector<std::string>& settings, const std::string& out,
                       const std::string& err);
// The same with standard error on the test's open descriptor `err` (a pipe it
// holds, a file it opened); the test closes its own copy.
pid_t StartWithStandIn(const std::string& directory, const std::vector<std::string>& args,
                       const std::vector<std::string>& settings, const std::string& out, int err);

// Waits up to `limit` for the child to end and returns its exit code (128 + the
// signal when a signal ended it); kills it and returns -1 when it does not end.
int WaitForChild(pid_t pid, std::chrono::milliseconds limit);

}  // namespace callerscope
