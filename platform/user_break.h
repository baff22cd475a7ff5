// The user's break (Ctrl-C): the run ends with exit code 255 and no report line.
// A host call that the break ended returns an interrupted HostStatus; the layer
// above throws UserBreak, which the run's boundary catches.
#pragma once

#include <exception>

namespace callerscope {

class UserBreak : public std::exception {
 public:
  const char* what() const noexcept override { return "user break"; }
};

[[noreturn]] inline void ThrowUserBreak() { throw UserBreak(); }

// Whether the user has broken and the break is not yet taken: what a host call
// that a signal ended (EINTR) asks, so that the break ends it and nothing else does.
class BreakSignal {
 public:
  virtual ~BreakSignal() = default;
  virtual bool Pending() const = 0;
};

// The process's own: Ctrl-C (and Ctrl-Break on Windows) once InstallBreakHandler
// (platform/terminal.h) has run.
const BreakSignal& HostBreakSignal();

}  // namespace callerscope
