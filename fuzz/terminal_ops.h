// The operations of the terminal harness, in the order its input numbers them;
// the seed writer makes its inputs from the same names.
#pragma once

#include <cstdint>

namespace callerscope::terminal_ops {

enum Op : uint8_t {
  kWriteText,
  kWriteLine,
  kMoveTo,
  kSetWindow,
  kClearWindow,
  kSetForeground,
  kSetBackground,
  kBrighten,
  kDim,
  kRestoreNormal,
  kSetAttribute,
  kDecoration,
  kShowHeld,
  kSettle,
  kShowBreak,
  kResize,
  kBreak,
  kClock,
  kDisturb,
  kScreen,  // then which: a ScreenKind
  kNames,
  kOpCount
};

enum ScreenKind : uint8_t { kPanel, kWorking, kFinal, kFrame, kScreenKinds };

}  // namespace callerscope::terminal_ops
