// The command line. A run takes no arguments; --quiet (-q) runs without console
// text; --check reads the configuration and tests its paths without writing;
// --help and --version print and exit; any other argument that begins with "-"
// is a usage error, and then nothing is opened.
#pragma once

#include <string>
#include <string_view>

namespace callerscope {

// The exit code of a usage error (EX_USAGE of <sysexits.h>).
inline constexpr int kUsageExitCode = 64;

enum class Action {
  kRun,         // a run; `quiet` says whether it shows console text
  kHelp,        // print the help text on standard output, exit 0
  kVersion,     // print the version text on standard output, exit 0
  kCheck,       // the dry check: print how the configuration reads, write nothing
  kUsageError,  // print UsageErrorText(unknown) on standard error, exit 64
};

struct Invocation {
  Action action = Action::kRun;
  bool quiet = false;
  std::string_view unknown;  // the first option not understood, for kUsageError
};

// What `argv` asks for. An argument that does not begin with "-" is no option
// and is ignored. An unknown option wins over everything else, so that a typing
// slip never starts a run; otherwise the first of --help, --version and --check
// counts.
Invocation ParseArguments(int argc, const char* const* argv);

// The text that --help or --version asks for; empty for a run or a usage error.
std::string_view InfoRequested(const Invocation& invocation);

// The usage text for an unknown option: its name, the synopsis, a pointer to --help.
std::string UsageErrorText(std::string_view unknown);

}  // namespace callerscope
