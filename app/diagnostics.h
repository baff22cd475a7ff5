// The one plain line on standard error that tells the sysop why a run ended early
// or failed: what failed, the host path, the configuration line it came from and
// the host's own words. The console messages and the report line stay as they are.
// Paths and values in it are shown as code page 437 in UTF-8, every control byte
// as its glyph.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/config_file.h"
#include "userbase/run_error.h"

namespace callerscope {

// What the run knew when it ended: where the configuration was found, and the
// settings once they were read.
struct RunContext {
  std::string config_path;  // the host path of clsc.cfg; empty until found
  std::optional<Settings> settings;
};

// The lines, without a line end (the writer adds the host's):
// "callerscope: no clsc.cfg found; looked at P (why), ...".
std::string NoConfigDiagnostic(const ConfigSearch& search);

// "callerscope: USERS.BBS not found: P: why (line 5 of C, SystemPath "S")", with
// line 5 as written.
std::string UserFileMissingDiagnostic(std::string_view file_name, std::string_view why,
                                      const RunContext& context);

// "callerscope: runtime error NNN: cannot OP FILE P (ORIGIN): REASON".
std::string RunErrorDiagnostic(const RunError& error, const RunContext& context);

// The same line without "callerscope: ", in code page 437 as it came, for a text
// that is converted for showing as a whole (the check's report).
std::string RunErrorText(const RunError& error, const RunContext& context);

}  // namespace callerscope
