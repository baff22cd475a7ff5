// Time limits inside the tests (how long a run may take to show a state, to end
// after a signal, ...), stretched by the factor that a build whose programs run
// under an emulator sets (CALLERSCOPE_TIME_SCALE): qemu-user runs them many times
// slower. Never a measure of speed: a limit only ends a wait that would hang.
#pragma once

#include <chrono>

namespace callerscope {

inline constexpr int kTimeScale = CALLERSCOPE_TIME_SCALE;

constexpr std::chrono::milliseconds Scaled(std::chrono::milliseconds limit) {
  return limit * kTimeScale;
}

}  // namespace callerscope
