// A whole run on the in-memory host: the board's files in `files`, the POSIX
// path rules over them, a fixed clock and the in-memory standard streams.
#pragma once

#include <optional>
#include <string>

#include "console/console.h"
#include "platform/clock.h"
#include "platform/standard_error.h"
#include "testing/fixed_clock.h"
#include "testing/memory_file_system.h"

namespace callerscope {

// Runs once in the working directory of `files` and returns the exit code; what
// the run wrote to its standard streams is in files.standard_output_bytes() and
// files.standard_error_bytes(). `standard_output`, when given, stands in for the
// in-memory one (a standard output opened on a file); so does `standard_error`,
// which a console writing plain lines shares with the run.
int RunInMemory(MemoryFileSystem& files, Console& console,
                std::optional<std::string> path_variable = std::nullopt, LocalTime now = kRunNow,
                WritableFile* standard_output = nullptr, StandardError* standard_error = nullptr);

// The dry check (--check) once in the working directory of `files`, on the same
// host a run there has: returns its exit code and appends its report to `report`.
int CheckInMemory(MemoryFileSystem& files, std::string* report,
                  std::optional<std::string> path_variable = std::nullopt);

}  // namespace callerscope
