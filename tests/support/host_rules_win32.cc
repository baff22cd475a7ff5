/*
 * Gives the expectations for a Windows host, where paths stay as written and only the error
 * numbers are the run's own. The helpers for FIFOs and devices report that there are none.
 */
#include "tests/support/host_rules.h"

namespace callerscope {

const HostRules kHostRules = {
    .list_separator = ';',
    .dir_separator = "\\",
    .line_end = "\r\n",
    .keeps_name_as_written = true,
};

std::vector<PathCase> HostPathCases(const std::string& dir) {
  // The length 18 keeps the zero byte inside the string, so the case shows that the path ends
  // there.
  return {
      // Paths are the file system's: as written, drive letters and all.
      {"bbs\\users.bbs", "bbs\\users.bbs", 0, true},
      {dir + "\\BBS\\Users.Bbs", dir + "\\BBS\\Users.Bbs", 0, true},
      {dir + "/bbs/New.Txt", dir + "/bbs/New.Txt"},
      {"bbs\\", "bbs\\"},
      {"NUL", "NUL"},
      {std::string("bbs/users.bbs\0.txt", 18), "bbs/users.bbs", 0, true},
      {"", "", 2},
      {"nodir\\users.bbs", "nodir\\users.bbs", 3},
      {"bbs\\users.bbs\\x", "bbs\\users.bbs\\x", 3},
      {"Q:\\no\\such\\x", "Q:\\no\\such\\x", 3},
  };
}

// The false result lets a caller tell that no FIFO was made.
bool MakeFifo(const std::string&) { return false; }
bool LinkToDevice(const std::string&) { return false; }
void ReleaseFifo(const std::string&) {}

}  // namespace callerscope
