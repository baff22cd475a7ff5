// Paths as the configuration writes them, DOS-style or host-style: how they are
// resolved, component by component, from directory handles, and the candidate
// list of the configuration search.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace callerscope {

// An entry as a directory holds it: the directory's identity and the name there,
// compared byte for byte. Whatever file the entry holds now or later, the entry
// stays the same: a board that renames a new file over USERS.BBS keeps its entry.
struct DirectoryEntry {
  FileIdentity directory;
  std::string name;
  bool operator==(const DirectoryEntry&) const = default;
};

// Where a path leads: the directory that holds its final entry, held open, and
// that entry. Every later step on the entry is made through `directory`.
struct Resolution {
  // The path with each component as its directory holds it, links not expanded;
  // after a failure as far as it resolved, then the rest as written.
  std::string host_path;
  // The directory that holds the final entry, and the entry's name as the
  // directory holds it (as written when there is none). A path that names a
  // directory itself (a separator at its end, ".", "C:") ends in that directory,
  // at ".".
  std::unique_ptr<Directory> directory;
  std::string name;
  // The final entry: kMissing when there is none; kSymbolicLink for a link the
  // rules do not follow (`unfollowed` says why).
  EntryInfo entry;
  // The entry the path names, then each entry its links lead to; the final entry
  // last. Empty for a path that names a directory itself.
  std::vector<DirectoryEntry> entries;
  // The final entry's path through its links, for messages.
  std::string final_path;
  // Why the final entry, or a link among the directories (the resolution then
  // fails), is a symbolic link that is not followed: error 5 and its words; ok
  // when there is none.
  HostStatus unfollowed;
  // A run of root's: the first directory on the way that someone else may change,
  // error 5 and its words; ok when every one is safe.
  HostStatus unsafe;
};

// `c` in lower case when it is an ASCII capital; any other byte as it is.
inline char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// True when `a` and `b` are the same name but for the case of ASCII letters.
bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b);

// How a host turns a path from clsc.cfg into an entry of one of its directories.
class PathRules {
 public:
  virtual ~PathRules() = default;

  virtual char list_separator() const = 0;  // between the entries of PATH
  virtual char dir_separator() const = 0;

  // Resolves `path`. Every directory on the way must exist; the last component is
  // the existing entry of that name, as the host matches names, or else the name
  // as written (a file about to be made). Fails with 2 for a path with no name at
  // all, 3 for a missing or non-directory component, 5 for a link among the
  // directories that the rules do not follow, or the error of a lookup the host
  // could not make.
  virtual HostStatus Resolve(std::string_view path, Resolution* resolution) const = 0;

  // The same, for the host path alone.
  HostStatus Resolve(std::string_view path, std::string* host_path) const;
};

// The DOS rules on a POSIX host. A path ends at its first NUL byte. Every backslash
// is a directory separator and a leading drive letter with its colon is dropped.
// Each component is looked up as written; when no entry has exactly that name, the
// entry whose name matches it ignoring ASCII case is used (of several, the least in
// byte order). The target of a symbolic link is the host's and is looked up
// exactly. A link is followed only when it belongs to the process's user or root
// and has one link; in a run of root's, every directory on the way is checked to
// be one that no one else may change.
class PosixPathRules final : public PathRules {
 public:
  explicit PosixPathRules(const FileSystem& files) : files_(files) {}

  char list_separator() const override { return ':'; }
  char dir_separator() const override { return '/'; }
  HostStatus Resolve(std::string_view path, Resolution* resolution) const override;
  using PathRules::Resolve;

 private:
  const FileSystem& files_;
};

// The rules of a Windows host, where they are the file system's own. A path ends at
// its first NUL byte; drive letters are real and `\` and `/` both separate;
// letter case and device names (NUL, CON) are left to the file system. The
// directory of the last component is opened by its path; no link is followed by
// the rules, and owners are no matter.
class WindowsPathRules final : public PathRules {
 public:
  explicit WindowsPathRules(const FileSystem& files) : files_(files) {}

  char list_separator() const override { return ';'; }
  char dir_separator() const override { return '\\'; }
  HostStatus Resolve(std::string_view path, Resolution* resolution) const override;
  using PathRules::Resolve;

 private:
  const FileSystem& files_;
};

// The rules of the host this program was built for, over `files`.
std::unique_ptr<PathRules> NewHostPathRules(const FileSystem& files);

// A symbolic link the rules follow: one of `user`'s or root's, with one link (the
// kernel's protected_symlinks, made general). Every link, where files have no
// owners (`user` none).
bool IsFollowedLink(const EntryInfo& link, std::optional<uint32_t> user);

// A safe directory: `user`'s or root's, and neither its group nor others may
// write it. Every directory, where files have no owners.
bool IsSafeDirectory(const EntryInfo& directory, std::optional<uint32_t> user);

// Who besides its owner may write `entry`, which group or others may write, in
// words: "the group bbs", "anyone".
std::string WhoMayWrite(const FileSystem& files, const EntryInfo& entry);

// Error 5 that says why `special` (a FIFO, a device, a file with more than one
// hard link) in `directory` may not be used, at `path`: another user could have
// put or linked it there. Ok when it may: it is `user`'s or root's, has (a FIFO
// or device) one link, and `directory` is safe.
HostStatus SpecialFileRefusal(const FileSystem& files, const EntryInfo& special,
                              const EntryInfo& directory, const std::string& path);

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
