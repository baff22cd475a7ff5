/*
 * Turns the command line into an Invocation and produces the text that goes with it.
 * ParseArguments comes first; its result selects the help or version text from InfoRequested, or
 * the complaint from UsageErrorText. WriteRequestedText puts requested text on the standard output
 * and, on failure, composes a line for standard error, as WriteRefusedText does when that output
 * may not be used. Parsing itself prints nothing.
 */
#include "app/usage.h"

#include <string>

#include "userbase/run_error.h"

namespace callerscope {
namespace {

constexpr std::string_view kSynopsis =
    "Usage: callerscope [-q | --quiet]\n"
    "       callerscope --check\n"
    "       callerscope --help | --version\n";

// The raw string opens with a line break and ends with an empty line, so that joining it between
// kSynopsis and kHelpDocumentation leaves a blank line on either side.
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
               writing; exits with the status the run would end with, as far
               as it can be known without writing (0: a run would complete)
  --help       show this text and exit
  --version    show the version and the licence and exit

Exit status:
  0    the run completed
  1    no clsc.cfg was found
  2    USERS.BBS or USERSPB.BBS is missing or cannot be opened
  64   an unknown option or an argument that is no option; nothing was
       read or written
  255  the run was interrupted with Ctrl-C
  N    a file operation failed; standard output then holds the line
       "Runtime error NNN at SSSS:OOOO." (see the manual); 101 also
       when the output of --help, --version or --check cannot be written

)";

constexpr std::string_view kVersion =
    "callerscope 1.0\n"
    "Copyright (C) 2026 the Callerscope developers\n"
    "License: MIT <https://opensource.org/license/mit>\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

}  // namespace

// `refused` views the characters of argv, which must therefore outlive the Invocation.
Invocation ParseArguments(int argc, const char* const* argv) {
  Invocation invocation;
  bool asked = false;   // --help, --version or --check seen
  bool options = true;  // until "--"
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (options && arg == "--") {
      options = false;
    } else if (!options || arg.empty() || arg.front() != '-') {
      // The empty test has to precede front(), which needs a character. After "--" even "-q" or a
      // second "--" ends here as an operand; before it, a lone "-" counts as an unknown option.
      return Invocation{Action::kUsageError, invocation.quiet, arg, /*operand=*/true};
    } else if (arg == "-q" || arg == "--quiet") {
      invocation.quiet = true;
    } else if (arg == "--help" || arg == "--version" || arg == "--check") {
      // The first request stays, but parsing goes on to catch a later bad argument: "--check -q
      // --help" gives kCheck with `quiet` set.
      if (!asked) {
        invocation.action = arg == "--help"      ? Action::kHelp
                            : arg == "--version" ? Action::kVersion
                                                 : Action::kCheck;
      }
      asked = true;
    } else {
      // Returning at once drops an action already chosen: "--help -x" yields kUsageError. `quiet`
      // reflects just the arguments before the refused one, so "-x -q" leaves it false.
      return Invocation{Action::kUsageError, invocation.quiet, arg, /*operand=*/false};
    }
  }
  return invocation;
}

std::string_view InfoRequested(const Invocation& invocation) {
  // Static because the caller gets a view: the joined string must outlive the call. It is built
  // once, on the first call, whatever the action.
  static const std::string help =
      std::string(kSynopsis) + std::string(kDescription) + std::string(kHelpDocumentation);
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

std::string UsageErrorText(const Invocation& invocation) {
  const std::string refused(invocation.refused);
  const std::string what =
      invocation.operand
          ? "callerscope: unexpected argument '" + refused +
                "'\n"
                "clsc.cfg is not named on the command line: it is looked for in the current\n"
                "directory, then in each directory of PATH.\n"
          : "callerscope: unknown option '" + refused + "'\n";
  return what + std::string(kSynopsis) + "Try 'callerscope --help' for more information.\n";
}

namespace {

// Any action but kHelp and kVersion gets the check's wording, so kRun and kUsageError do not
// belong here.
std::string_view WhatIsWritten(Action action) {
  return action == Action::kHelp      ? "the help text"
         : action == Action::kVersion ? "the version text"
                                      : "the report of the check";
}

}  // namespace

void WriteRefusedText(Action action, const HostStatus& refusal, StandardError& err) {
  std::string line = "callerscope: " + std::string(WhatIsWritten(action)) +
                     " is not written to the standard output: " + refusal.reason;
  line += kHostLineEnd;
  err.Write(line);
}

int WriteRequestedText(Action action, std::string_view text, WritableFile& out,
                       StandardError& err) {
  // The byte counts in the diagnostic refer to this converted text, which is longer than `text`
  // where a line end takes two bytes.
  const std::string lines = WithHostLineEnds(text);
  size_t written = 0;
  const HostStatus status = out.Write(lines, &written);
  if (status.ok()) return 0;
  const std::string_view what = WhatIsWritten(action);
  std::string line = "callerscope: cannot write " + std::string(what) + " to the standard output";
  if (written > 0)
    line +=
        " (" + std::to_string(written) + " of " + std::to_string(lines.size()) + " bytes written)";
  line += ": " + status.reason;
  line += kHostLineEnd;
  err.Write(line);
  return kErrorWrite;
}

}  // namespace callerscope
