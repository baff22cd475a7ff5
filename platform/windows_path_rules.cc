#include "platform/paths.h"

namespace callerscope {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The directory that holds the last component of `path`, as written: "C:\BBS\"
// for "C:\BBS\USERS.BBS", "C:" for "C:USERS.BBS", "" for a bare name.
std::string_view DirectoryOf(std::string_view path) {
  size_t end = path.size();
  while (end > 0 && !IsSeparator(path[end - 1])) --end;
  if (end == 0 && path.size() >= 2 && path[1] == ':') end = 2;
  return path.substr(0, end);
}

// The name as the directory holds it: the file system matches names ignoring
// case, and an entry is compared by the name it has.
std::string HeldName(const Directory& directory, const std::string& name) {
  std::vector<std::string> names;
  if (!directory.Names(&names).ok()) return name;
  const std::string* match = nullptr;
  for (const std::string& entry : names) {
    if (entry == name) return name;
    if (EqualIgnoringAsciiCase(entry, name) && (match == nullptr || entry < *match)) match = &entry;
  }
  return match != nullptr ? *match : name;
}

}  // namespace

HostStatus WindowsPathRules::Resolve(std::string_view path, Resolution* resolution) const {
  *resolution = Resolution();
  Resolution& out = *resolution;
  path = path.substr(0, path.find('\0'));
  out.host_path.assign(path);
  if (path.empty()) return HostStatus{kErrorNoFile, "the path is empty"};
  // A path that ends in a separator, or a drive alone, names a directory itself.
  const bool names_directory = IsSeparator(path.back()) || (path.size() == 2 && path[1] == ':');
  const std::string directory(names_directory ? path : DirectoryOf(path));
  std::unique_ptr<Directory> opened;
  if (HostStatus status = files_.OpenDirectory(directory, &opened); !status.ok()) {
    if (status.error == kErrorNoFile || status.error == kErrorNoPath) {
      return HostStatus{kErrorNoPath, "no directory " + directory};
    }
    return status;
  }
  if (names_directory) {
    out.name = ".";
    out.entry = opened->info();
  } else {
    const std::string name(path.substr(directory.size()));
    if (HostStatus status = opened->Look(name, &out.entry); !status.ok()) return status;
    out.name = out.entry.kind == EntryKind::kMissing ? name : HeldName(*opened, name);
    out.entries.push_back({opened->info().identity, out.name});
  }
  out.final_path = out.host_path;
  out.directory = std::move(opened);
  return {};
}

}  // namespace callerscope
