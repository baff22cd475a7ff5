// What the rules of the host the tests run on give, written out for each host
// (host_rules_posix.cc, host_rules_win32.cc), so that a test takes its expectation
// from the host's row and never from the code under test.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace callerscope {

struct HostRules {
  char list_separator;             // between the entries of PATH
  std::string_view dir_separator;  // what a PATH entry is joined with
  std::string_view line_end;       // of the report line and of plain lines on standard error
  bool keeps_name_as_written;      // letter case is the file system's, not the run's
};
extern const HostRules kHostRules;

// A path from clsc.cfg, and what the host's rules make of it inside a directory
// that holds "Bbs/USERS.BBS": the host path, or the error number.
struct PathCase {
  std::string path;
  std::string resolved;
  int error = 0;
  bool opens_users_file = false;  // the resolved path opens Bbs/USERS.BBS
};
std::vector<PathCase> HostPathCases(const std::string& dir);

// A FIFO and a link to a device, where the host has them; false where it has none.
bool MakeFifo(const std::string& path);
bool LinkToDevice(const std::string& path);

// Opens both ends of the FIFO at `path` for a moment, so that an open waiting
// for the other end goes on (a watchdog's release); nothing where there are none.
void ReleaseFifo(const std::string& path);

}  // namespace callerscope
