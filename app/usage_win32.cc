/*
 * Supplies the ending that InfoRequested joins onto the Windows help text.
 */
#include "app/usage.h"

namespace callerscope {

const std::string_view kHelpDocumentation =
    "Reports and ideas: see README.txt beside callerscope.exe; the manual is\n"
    "callerscope.txt in the same folder.\n";

}  // namespace callerscope
