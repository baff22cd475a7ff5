// Paths as the configuration writes them, DOS-style or host-style: how they become
// host paths, and the candidate list of the configuration search.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace callerscope {

// A directory entry named by a host path: the directory it stands in and its name.
struct HostEntry {
  std::string directory;  // "." for a bare name
  std::string name;
};

// `c` in lower case when it is an ASCII capital; any other byte as it is.
inline char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// True when `a` and `b` are the same name but for the case of ASCII letters.
bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b);

// How a host turns a path from clsc.cfg into one of its own.
class PathRules {
 public:
  virtual ~PathRules() = default;

  virtual char list_separator() const = 0;  // between the entries of PATH
  virtual char dir_separator() const = 0;

  // The host path that `path` names. Every directory on the way must exist; the last
  // component is the existing entry of that name, as the host matches names, or
  // else the name as written (a file about to be created). A path that ends in a
  // separator names a directory. Fails with 2 for a path with no name at all, 3 for
  // a missing or non-directory component, or the error of a lookup the host could
  // not make; `host_path` then holds the path as far as it was resolved.
  virtual HostStatus Resolve(std::string_view path, std::string* host_path) const = 0;

  // The entry a host path names, as Resolve gives it.
  virtual HostEntry Entry(std::string_view host_path) const = 0;
};

// The DOS rules on a POSIX host. A path ends at its first NUL byte. Every backslash
// is a directory separator and a leading drive letter with its colon is dropped.
// Each component is looked up as written; when no entry has exactly that name, the
// entry whose name matches it ignoring ASCII case is used (of several, the least in
// byte order).
class PosixPathRules final : public PathRules {
 public:
  explicit PosixPathRules(const FileSystem& files) : files_(files) {}

  char list_separator() const override { return ':'; }
  char dir_separator() const override { return '/'; }
  HostStatus Resolve(std::string_view path, std::string* host_path) const override;
  HostEntry Entry(std::string_view host_path) const override;

 private:
  const FileSystem& files_;
};

// The rules of a Windows host, where they are the file system's own. A path ends at
// its first NUL byte; drive letters are real and `\` and `/` both separate;
// letter case and device names (NUL, CON) are left to the file system. Resolve
// checks that the directory the last component stands in exists.
class WindowsPathRules final : public PathRules {
 public:
  explicit WindowsPathRules(const FileSystem& files) : files_(files) {}

  char list_separator() const override { return ';'; }
  char dir_separator() const override { return '\\'; }
  HostStatus Resolve(std::string_view path, std::string* host_path) const override;
  HostEntry Entry(std::string_view host_path) const override;

 private:
  const FileSystem& files_;
};

// The rules of the host this program was built for, over `files`.
std::unique_ptr<PathRules> NewHostPathRules(const FileSystem& files);

// The host path for a path from clsc.cfg, letter case aside: every backslash is a
// directory separator and a leading drive letter with its colon is dropped.
// "C:\BBS" gives "/BBS", "C:BBS" gives "BBS", "C:" gives "" (the current
// directory), "\" gives "/".
std::string HostPath(std::string_view path);

// The places where the configuration file is looked for, in the order they are
// tried: `file_name` alone, then one candidate for each entry of `search_list` split
// at `list_separator`. An entry gets `dir_separator` appended unless it already ends
// with it or with a drive colon; an empty entry thus names the root directory, and
// a separator at the very end adds no entry.
std::vector<std::string> ConfigCandidates(std::string_view search_list, char list_separator,
                                          char dir_separator, std::string_view file_name);

}  // namespace callerscope
