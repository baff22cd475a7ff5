// The two arguments Callerscope knows; any other argument is ignored.
#pragma once

#include <string_view>

namespace callerscope {

inline constexpr std::string_view kVersionText = "Callerscope v1.0\n";

inline constexpr std::string_view kHelpText =
    "Usage: callerscope [--help | --version]\n"
    "\n"
    "Writes the four user lists of a BBS (AllCards, NewCards, AllLines, NewLines)\n"
    "from its user base, USERS.BBS and USERSPB.BBS, which it only reads.\n"
    "Callerscope takes no arguments: its ten settings come from the file clsc.cfg,\n"
    "looked for in the current directory first, then in each directory of PATH.\n"
    "\n"
    "Exit status:\n"
    "  0    the run completed\n"
    "  1    no clsc.cfg was found\n"
    "  2    USERS.BBS or USERSPB.BBS was not found\n"
    "  255  the run was interrupted with Ctrl-C\n"
    "  N    a file operation failed; standard output then holds the line\n"
    "       \"Runtime error NNN at SSSS:OOOO.\" (see callerscope(1))\n"
    "\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n";

// What the arguments ask for: the text to print and exit 0, or nothing for a run.
inline std::string_view InfoRequested(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help") return kHelpText;
    if (arg == "--version") return kVersionText;
  }
  return {};
}

}  // namespace callerscope
