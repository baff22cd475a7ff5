#include "app/usage.h"

#include <string>

namespace callerscope {
namespace {

constexpr std::string_view kSynopsis =
    "Usage: callerscope [-q | --quiet]\n"
    "       callerscope --check\n"
    "       callerscope --help | --version\n";

constexpr std::string_view kDescription = R"(
Writes the four user lists of a BBS (AllCards, NewCards, AllLines, NewLines)
from its user base, USERS.BBS and USERSPB.BBS, which it only reads. Its ten
settings come from the file clsc.cfg, looked for in the current directory
first, then in each directory of PATH.

  -q, --quiet  show nothing: no screen, no plain lines on standard error;
               the report line, the diagnostic line and the exit status
               remain (for cron)
  --check      read clsc.cfg as a run would, test every path it names and
               print what was found; nothing is written or opened for
               writing; exits 0 when a run would start, else with the exit
               status the run would end with
  --help       show this text and exit
  --version    show the version and the licence and exit

Exit status:
  0    the run completed
  1    no clsc.cfg was found
  2    USERS.BBS or USERSPB.BBS is missing or cannot be opened
  64   an unknown option; nothing was read or written
  255  the run was interrupted with Ctrl-C
  N    a file operation failed; standard output then holds the line
       "Runtime error NNN at SSSS:OOOO." (see callerscope(1))

Reports and ideas: see the README, installed in /usr/share/doc/callerscope
(or /usr/local/share/doc/callerscope), and callerscope(1).
)";

constexpr std::string_view kVersion =
    "callerscope 1.0\n"
    "Copyright (C) 2026 the Callerscope developers\n"
    "License: MIT <https://opensource.org/license/mit>\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

}  // namespace

Invocation ParseArguments(int argc, const char* const* argv) {
  Invocation invocation;
  bool asked = false;  // --help or --version seen
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.empty() || arg.front() != '-') continue;
    if (arg == "-q" || arg == "--quiet") {
      invocation.quiet = true;
    } else if (arg == "--help" || arg == "--version" || arg == "--check") {
      if (!asked) {
        invocation.action = arg == "--help"      ? Action::kHelp
                            : arg == "--version" ? Action::kVersion
                                                 : Action::kCheck;
      }
      asked = true;
    } else {
      invocation.action = Action::kUsageError;
      invocation.unknown = arg;
      return invocation;
    }
  }
  return invocation;
}

std::string_view InfoRequested(const Invocation& invocation) {
  static const std::string help = std::string(kSynopsis) + std::string(kDescription);
  switch (invocation.action) {
    case Action::kHelp:
      return help;
    case Action::kVersion:
      return kVersion;
    case Action::kRun:
    case Action::kCheck:
    case Action::kUsageError:
      break;
  }
  return {};
}

std::string UsageErrorText(std::string_view unknown) {
  return "callerscope: unknown option '" + std::string(unknown) + "'\n" + std::string(kSynopsis) +
         "Try 'callerscope --help' for more information.\n";
}

}  // namespace callerscope
