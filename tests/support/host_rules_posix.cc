/*
 * Gives the expectations for a POSIX host: its separators, how paths from the configuration
 * resolve, and FIFOs and device links made with the system calls.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/host_rules.h"

namespace callerscope {

const HostRules kHostRules = {
    .list_separator = ':',
    .dir_separator = "/",
    .line_end = "\n",
    .keeps_name_as_written = false,
};

std::vector<PathCase> HostPathCases(const std::string& dir) {
  // The explicit length 18 counts 13 characters, the zero byte and ".txt". Without it the string
  // would end at the zero byte, and the case would not test that the path is cut there.
  return {
      // Drive letters are dropped, backslashes separate, names match ignoring case.
      {"C:bbs\\users.bbs", "Bbs/USERS.BBS", 0, true},
      {"c:" + dir + "\\BBS\\Users.Bbs", dir + "/Bbs/USERS.BBS", 0, true},
      {"bbs/New.Txt", "Bbs/New.Txt"},
      {"bbs\\", "Bbs/"},
      {"C:", "."},
      {std::string("bbs/users.bbs\0.txt", 18), "Bbs/USERS.BBS", 0, true},
      {"", "", 2},
      {"nodir\\users.bbs", "nodir/users.bbs", 3},
      {"bbs/users.bbs/x", "Bbs/USERS.BBS/x", 3},
      {"Q:\\no\\such\\x", "/no/such/x", 3},
  };
}

bool MakeFifo(const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; }
bool LinkToDevice(const std::string& path) { return ::symlink("/dev/zero", path.c_str()) == 0; }

void ReleaseFifo(const std::string& path) {
  // On Linux, opening a FIFO for reading and writing takes both ends at once and does not wait, so
  // it releases a process blocked on either end.
  const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) ::close(fd);
}

}  // namespace callerscope
