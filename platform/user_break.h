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

}  // namespace callerscope
