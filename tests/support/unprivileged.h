// Checks of what file modes forbid, made as a user whom they bind: root passes
// every permission check, so such a check run as root could never fail.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace callerscope {

// Runs `check` and returns what it returned. When this process is root (as CI
// is), `tree` and everything below it is handed to the user `nobody` and `check`
// runs in a child process that has dropped to that user; a child that does not
// end within a few seconds is killed and reported. nullopt, with `*why`, when
// no unprivileged user can be had: the caller skips with that reason. `check`
// must not use the test framework's assertions: the child has none to report.
std::optional<std::string> RunUnprivileged(const std::string& tree,
                                           const std::function<std::string()>& check,
                                           std::string* why);

}  // namespace callerscope
