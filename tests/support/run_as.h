// The built program run as another user: a test as root drops the run to that
// user with setpriv, so that owners and modes bind it as they would a sysop's
// or a door program's account. A user needs no account: a number owns files.
// POSIX only.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace callerscope {

inline constexpr uid_t kNobody = 65534;
inline constexpr gid_t kNogroup = 65534;

// Who the program runs as: `uid` and `gid` with `groups` besides.
struct As {
  uid_t uid = kNobody;
  gid_t gid = kNogroup;
  std::vector<gid_t> groups;
};

// Runs the program with `args` in `directory` as `as`, or as this process's user;
// a run that has not ended after 20 s is killed (exit code 137).
ProcessResult RunAs(const std::optional<As>& as, const std::string& directory,
                    const std::vector<std::string>& args);

// Gives `path` (not following a link) the owner, group and mode; a test failure
// when it cannot.
void Own(const std::string& path, uid_t uid, gid_t gid, mode_t mode);

}  // namespace callerscope
