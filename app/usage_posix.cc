/*
 * Supplies the end of the help text for hosts with installed documentation directories.
 */
#include "app/usage.h"

namespace callerscope {

const std::string_view kHelpDocumentation =
    "Reports and ideas: see the README, installed in /usr/share/doc/callerscope\n"
    "(or /usr/local/share/doc/callerscope), and callerscope(1).\n";

}  // namespace callerscope
