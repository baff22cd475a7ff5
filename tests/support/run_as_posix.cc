/*
 * Builds one command line that nests the program inside setpriv, when another user is asked for,
 * and that inside timeout, then hands it to RunProcess; a second function prepares the owners and
 * modes such a run meets.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/run_as.h"
#include "tests/support/target_program.h"
#include "tests/support/time_limits.h"

namespace callerscope {

ProcessResult RunAs(const std::optional<As>& as, const std::string& directory,
                    const std::vector<std::string>& args) {
  // A run that waits for ever (on a FIFO no one reads) is killed, and fails the test.
  std::vector<std::string> argv = {"/usr/bin/timeout", "-s", "KILL",
                                   std::to_string(20 * kTimeScale)};
  if (as) {
    std::string groups;
    // Groups 5 and 20 become "5,20"; with none, --clear-groups drops those of this process, which
    // would otherwise stay with the run.
    for (gid_t group : as->groups) groups += (groups.empty() ? "" : ",") + std::to_string(group);
    argv.insert(argv.end(), {"/usr/bin/setpriv", "--reuid=" + std::to_string(as->uid),
                             "--regid=" + std::to_string(as->gid),
                             groups.empty() ? "--clear-groups" : "--groups=" + groups});
  }
  std::vector<std::string> program = {CALLERSCOPE_BINARY};
  program.insert(program.end(), args.begin(), args.end());
  // Only the program itself goes through ForTarget here, since timeout and setpriv belong to the
  // host.
  program = ForTarget(std::move(program)).argv;
  argv.insert(argv.end(), program.begin(), program.end());
  return RunProcess(argv, directory, {"PATH=/usr/bin:/bin"});
}

// The owner is set before the mode, because a change of owner can clear the set-user-ID and
// set-group-ID bits. A link gets no mode: chmod would follow it and change its target.
void Own(const std::string& path, uid_t uid, gid_t gid, mode_t mode) {
  EXPECT_EQ(::lchown(path.c_str(), uid, gid), 0) << path;
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
    EXPECT_EQ(::chmod(path.c_str(), mode), 0) << path;
  }
}

}  // namespace callerscope
