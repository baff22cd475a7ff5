// The console of a real run: drawn on standard error when it is a terminal (and
// TERM is not "dumb"), else written there as plain lines; Ctrl-C is taken at
// the next console write, or ends a blocked file operation.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "console/console.h"
#include "platform/file_system.h"
#include "platform/standard_error.h"

namespace callerscope {

// Its text goes through `standard_error`, which must outlive it.
std::unique_ptr<Console> OpenHostConsole(StandardError& standard_error);

// `file` (the standard output on a terminal) showing list bytes as the console
// shows text, so that no byte of a caller's name acts on the terminal. The
// console's screen is drawn anew at its next update.
std::unique_ptr<WritableFile> ShownAsTerminalText(std::unique_ptr<WritableFile> file);

// The console of a quiet run: the screen is kept as a model only and nothing
// reaches the terminal or standard error; Ctrl-C is still taken as in a run.
std::unique_ptr<Console> OpenQuietConsole();

}  // namespace callerscope
