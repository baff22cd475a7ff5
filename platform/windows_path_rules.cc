#include "platform/paths.h"

namespace callerscope {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The directory that holds the last component of `path`, as written: "C:\BBS\"
// for "C:\BBS\USERS.BBS", "C:" for "C:USERS.BBS", "" for a bare name.
std::string_view Directory(std::string_view path) {
  size_t end = path.size();
  while (end > 0 && !IsSeparator(path[end - 1])) --end;
  if (end == 0 && path.size() >= 2 && path[1] == ':') end = 2;
  return path.substr(0, end);
}

}  // namespace

HostStatus WindowsPathRules::Resolve(std::string_view path, std::string* host_path) const {
  path = path.substr(0, path.find('\0'));
  host_path->assign(path);
  if (path.empty()) return HostStatus{kErrorNoFile, "the path is empty"};
  // A path that ends in a separator, or a drive alone, names a directory itself.
  const bool names_directory = IsSeparator(path.back()) || (path.size() == 2 && path[1] == ':');
  const std::string directory(names_directory ? path : Directory(path));
  if (directory.empty()) return {};
  EntryKind kind = EntryKind::kMissing;
  if (HostStatus status = files_.Lookup(directory, &kind); !status.ok()) return status;
  if (kind != EntryKind::kDirectory) return HostStatus{kErrorNoPath, "no directory " + directory};
  return {};
}

HostEntry WindowsPathRules::Entry(std::string_view host_path) const {
  while (host_path.size() > 1 && IsSeparator(host_path.back())) host_path.remove_suffix(1);
  const std::string_view directory = Directory(host_path);
  std::string name(host_path.substr(directory.size()));
  if (directory.empty()) return {".", std::move(name)};
  // "C:" alone is drive C's current directory, which the host names "C:.".
  if (directory.size() == 2 && directory[1] == ':') return {std::string(directory) + ".", name};
  return {std::string(directory), std::move(name)};
}

}  // namespace callerscope
