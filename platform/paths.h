// Paths as the configuration writes them, DOS-style or host-style, and the
// candidate list of the configuration search.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace callerscope {

// The host path for a path from clsc.cfg: every backslash is a directory separator
// and a leading drive letter with its colon is dropped. "C:\BBS" gives "/BBS",
// "C:BBS" gives "BBS", "C:" gives "" (the current directory), "\" gives "/".
std::string HostPath(std::string_view path);

// The places where the configuration file is looked for, in the order they are
// tried: `file_name` alone, then one candidate for each entry of `search_list` split
// at `list_separator`. An entry gets `dir_separator` appended unless it already ends
// with it or with a drive colon; an empty entry thus names the root directory, and
// a separator at the very end adds no entry.
std::vector<std::string> ConfigCandidates(std::string_view search_list, char list_separator,
                                          char dir_separator, std::string_view file_name);

}  // namespace callerscope
