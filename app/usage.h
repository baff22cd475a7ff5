// The command line. A run takes no arguments; --quiet (-q) runs without console
// text; --check reads the configuration and tests its paths without writing;
// --help and --version print and exit. Any other argument, an option not known
// or an operand such as a path, is a usage error, and then nothing is opened.
#pragma once

#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "platform/standard_error.h"

namespace callerscope {

// The exit code of a usage error (EX_USAGE of <sysexits.h>).
inline constexpr int kUsageExitCode = 64;

enum class Action {
  kRun,         // a run; `quiet` says whether it shows console text
  kHelp,        // print the help text on standard output, exit 0
  kVersion,     // print the version text on standard output, exit 0
  kCheck,       // the dry check: print how the configuration reads, write nothing
  kUsageError,  // print UsageErrorText(invocation) on standard error, exit 64
};

struct Invocation {
  Action action = Action::kRun;
  bool quiet = false;
  std::string_view refused;  // for kUsageError: the first argument refused
  bool operand = false;      // ... which is an operand, not an unknown option
};

// What `argv` asks for. "--" ends the options; an operand, before or after it,
// is refused like an unknown option, so that neither a typing slip nor a path
// given on the command line ever starts a run. A refusal wins over everything
// else; otherwise the first of --help, --version and --check counts.
Invocation ParseArguments(int argc, const char* const* argv);

// The text that --help or --version asks for; empty for a run or a usage error.
std::string_view InfoRequested(const Invocation& invocation);

// The usage text for a refused argument: what was wrong, the synopsis, a
// pointer to --help.
std::string UsageErrorText(const Invocation& invocation);

// Writes `text`, the output that `action` asked for (the help, the version or the
// check's report), to `out`, each of its lines ended by the host's line end (its
// LF becomes CR LF on Windows). Returns 0; or, when it cannot be written whole,
// writes the diagnostic line to `err` and returns kErrorWrite (101).
int WriteRequestedText(Action action, std::string_view text, WritableFile& out, StandardError& err);

// The diagnostic line for output that `action` asked for and that the standard
// output may not take (`refusal`: it is a file the run reads), written to `err`.
void WriteRefusedText(Action action, const HostStatus& refusal, StandardError& err);

// The closing lines of the help text, which say where the README and the manual
// are: each host's package puts them in its own place (usage_posix.cc,
// usage_win32.cc).
extern const std::string_view kHelpDocumentation;

}  // namespace callerscope
