#include "tests/support/unprivileged.h"

namespace callerscope {

// Windows tests run without administrator rights: the check runs here.
std::optional<std::string> RunUnprivileged(const std::string&,
                                           const std::function<std::string()>& check,
                                           std::string*) {
  return check();
}

}  // namespace callerscope
