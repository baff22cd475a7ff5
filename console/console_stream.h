// Console text on standard error, which may accept nothing: a stalled device, a
// stream that fails, a closed one. The text is never worth waiting for.
#pragma once

#include <string_view>

#include "platform/file_system.h"

namespace callerscope {

// Writes `text` to `out`, going on after a part went through. A write that moves
// no byte, failing or not, is tried once more; when that moves none either, or
// the user's break ends a write, the rest of the text is dropped (the console
// acts on the break at its next check).
void WriteConsoleText(WritableFile& out, std::string_view text);

}  // namespace callerscope
