// What the POSIX host undoes when a signal ends the program (SIGTERM from a
// shutdown, SIGHUP, ...): the terminal's modes (terminal_posix.cc) and the
// temporary names of new files not yet published (file_system_posix.cc). The
// handler then ends the program as the signal would have.
#pragma once

namespace callerscope {

// Installs the handler for every ending signal that was not ignored when the
// program started; once, however often it is called.
void HandleEndingSignals();

// Removes the temporary names of the new files made so far and not published.
// Safe in a signal handler.
void RemoveTemporaryNames();

}  // namespace callerscope
