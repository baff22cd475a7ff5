#include "platform/paths.h"

#include <cctype>
#include <deque>
#include <optional>
#include <utility>

namespace callerscope {
namespace {

// The kernel's own limit on the links one path may pass through.
constexpr int kMaxLinks = 40;

std::string Join(const std::string& directory, std::string_view name) {
  std::string joined = directory;
  if (!joined.empty() && joined.back() != '/') joined += '/';
  joined.append(name);
  return joined;
}

// Of the names matching `name` ignoring case, the least in byte order.
std::optional<std::string> LeastMatch(const std::vector<std::string>& names,
                                      std::string_view name) {
  std::optional<std::string> best;
  for (const std::string& entry : names) {
    if (EqualIgnoringAsciiCase(entry, name) && (!best || entry < *best)) best = entry;
  }
  return best;
}

std::vector<std::string> Components(std::string_view path) {
  std::vector<std::string> names;
  while (!path.empty()) {
    const size_t end = path.find('/');
    if (end != 0) names.emplace_back(path.substr(0, end));
    if (end == std::string_view::npos) break;
    path.remove_prefix(end + 1);
  }
  return names;
}

// Safe for a run of root's: root's, and writable by no one else, or root's with
// the sticky bit, where no one may take another's entry.
bool SafeForRoot(const EntryInfo& directory) {
  return directory.owner == 0 && ((directory.mode & 022) == 0 || (directory.mode & 01000) != 0);
}

HostStatus Unsafe(const FileSystem& files, const Directory& directory) {
  const EntryInfo& info = directory.info();
  std::string words = "the directory " + directory.path();
  std::string way_out;
  if (info.owner != 0) {
    const std::string owner = files.UserName(info.owner);
    words += " belongs to " + owner;
    way_out = "run Callerscope as " + owner + " (for example from " + owner + "'s crontab)";
  } else {
    words += " may be written by " + WhoMayWrite(files, info);
    way_out =
        "run Callerscope as the user who writes the board (for example from that user's crontab)";
  }
  return {kErrorAccess, words +
                            ", and a run of root's works only on a board that no one else may "
                            "change: " +
                            way_out +
                            ", or make the directories root's and writable by no one "
                            "else"};
}

HostStatus Unfollowed(const FileSystem& files, const EntryInfo& link, const std::string& path) {
  std::string words = "the symbolic link " + path;
  if (link.links > 1) {
    words += " has " + std::to_string(link.links) + " hard links";
  } else {
    words += " belongs to " + files.UserName(link.owner);
  }
  const std::optional<uint32_t> user = files.user();
  const std::string whose =
      user && *user != 0 ? files.UserName(*user) + "'s or root's" : std::string("root's");
  return {kErrorAccess,
          words + ", and only a link of " + whose + " with one hard link is followed"};
}

// One resolution of a path over directory handles.
class PosixResolution {
 public:
  PosixResolution(const FileSystem& files, Resolution* out)
      : files_(files), out_(*out), user_(files.user()), root_run_(user_ && *user_ == 0) {}

  HostStatus Run(std::string_view path) {
    path = path.substr(0, path.find('\0'));
    if (path.empty()) return {kErrorNoFile, "the path is empty"};
    // A drive alone ("C:") is the working directory: an empty host path.
    const std::string host = HostPath(path);
    written_ = Components(host);
    names_directory_ = host.ends_with('/');
    const bool absolute = host.starts_with('/');
    if (absolute) out_.host_path = "/";
    if (HostStatus status = Start(absolute); !status.ok()) return Fail(status);
    for (const std::string& name : written_) pending_.push_back({name, true});

    while (!pending_.empty()) {
      const Component component = std::move(pending_.front());
      pending_.pop_front();
      const bool last = pending_.empty() && !names_directory_;
      if (component.name == "." || component.name == "..") {
        Take(component, component.name);
        if (component.name == "..") {
          if (HostStatus status = Enter(".."); !status.ok()) return Fail(status);
        }
        continue;
      }
      EntryInfo info;
      std::string held = component.name;
      if (HostStatus status = Find(component, &held, &info); !status.ok()) return Fail(status);
      Take(component, held);
      const std::string at = Join(directory_->path(), held);
      if (last) out_.entries.push_back({directory_->info().identity, held});
      if (info.kind == EntryKind::kSymbolicLink) {
        if (!IsFollowedLink(info, user_)) {
          out_.unfollowed = Unfollowed(files_, info, at);
          if (!last) return Fail(out_.unfollowed);
        } else {
          if (HostStatus status = Follow(held); !status.ok()) return Fail(status);
          continue;
        }
      }
      if (last) return Finish(held, info, at);
      if (info.kind == EntryKind::kMissing) {
        return Fail({kErrorNoPath, "no directory " + out_.host_path});
      }
      if (info.kind != EntryKind::kDirectory) return Fail({kErrorNoPath, "Not a directory"});
      if (HostStatus status = Enter(held); !status.ok()) return Fail(status);
    }
    // The path names a directory itself.
    if (names_directory_ && out_.host_path != "/") out_.host_path += '/';
    if (out_.host_path.empty()) out_.host_path = ".";
    EntryInfo info = directory_->info();
    return Finish(".", info, directory_->path());
  }

 private:
  struct Component {
    std::string name;
    bool written;  // of the path as written, not of a link's target
  };

  // The working directory, and each directory above it, or the root.
  HostStatus Start(bool absolute) {
    std::unique_ptr<Directory> start;
    if (HostStatus status = files_.OpenDirectory(absolute ? "/" : "", &start); !status.ok()) {
      return status;
    }
    directory_ = std::move(start);
    Check(*directory_);
    if (!root_run_ || absolute) return {};
    // A relative path is as safe as every directory above the working directory.
    std::unique_ptr<Directory> at;
    if (HostStatus status = directory_->OpenDirectory(".", &at); !status.ok()) return status;
    for (int depth = 0; depth < 4096 && out_.unsafe.ok(); ++depth) {
      std::unique_ptr<Directory> parent;
      if (HostStatus status = at->OpenDirectory("..", &parent); !status.ok()) return status;
      if (parent->info().identity == at->info().identity) break;
      Check(*parent);
      at = std::move(parent);
    }
    return {};
  }

  // In a run of root's, the first directory that someone else may change.
  void Check(const Directory& directory) {
    if (root_run_ && out_.unsafe.ok() && !SafeForRoot(directory.info())) {
      out_.unsafe = Unsafe(files_, directory);
    }
  }

  HostStatus Enter(std::string_view name) {
    std::unique_ptr<Directory> next;
    if (HostStatus status = directory_->OpenDirectory(name, &next); !status.ok()) return status;
    directory_ = std::move(next);
    Check(*directory_);
    return {};
  }

  // A component of the path as written is resolved: the host path takes it as `held`.
  void Take(const Component& component, std::string_view held) {
    if (!component.written) return;
    out_.host_path = Join(out_.host_path, held);
    ++next_written_;
  }

  // The entry of `component` here: as written, else (for a component of the
  // path as written) the least name that matches it ignoring case.
  HostStatus Find(const Component& component, std::string* held, EntryInfo* info) {
    if (HostStatus status = directory_->Look(component.name, info); !status.ok()) return status;
    if (info->kind != EntryKind::kMissing || !component.written) return {};
    std::vector<std::string> names;
    if (HostStatus status = directory_->Names(&names); !status.ok()) return status;
    if (std::optional<std::string> match = LeastMatch(names, component.name)) {
      *held = std::move(*match);
      return directory_->Look(*held, info);
    }
    return {};
  }

  // Goes on at the target of the link `name` here.
  HostStatus Follow(const std::string& name) {
    if (++links_ > kMaxLinks) return {kErrorAccess, "Too many levels of symbolic links"};
    std::string target;
    if (HostStatus status = directory_->ReadLink(name, &target); !status.ok()) return status;
    if (target.empty()) return {kErrorNoFile, "No such file or directory"};
    std::vector<std::string> names = Components(target);
    // A target that ends in a separator names a directory, as if "." followed.
    if (target.back() == '/' && !names.empty()) names.emplace_back(".");
    for (auto it = names.rbegin(); it != names.rend(); ++it) pending_.push_front({*it, false});
    if (target[0] == '/') {
      std::unique_ptr<Directory> root;
      if (HostStatus status = files_.OpenDirectory("/", &root); !status.ok()) return status;
      directory_ = std::move(root);
      Check(*directory_);
    }
    return {};
  }

  HostStatus Finish(const std::string& name, const EntryInfo& info, const std::string& at) {
    out_.name = name;
    out_.entry = info;
    out_.final_path = at;
    out_.directory = std::move(directory_);
    return {};
  }

  // What resolved, then the rest of the path as written.
  HostStatus Fail(HostStatus status) {
    for (size_t k = next_written_; k < written_.size(); ++k) {
      out_.host_path = Join(out_.host_path, written_[k]);
    }
    if (names_directory_ && next_written_ < written_.size()) out_.host_path += '/';
    out_.directory.reset();
    return status;
  }

  const FileSystem& files_;
  Resolution& out_;
  const std::optional<uint32_t> user_;
  const bool root_run_;
  std::vector<std::string> written_;
  size_t next_written_ = 0;  // written components taken so far
  bool names_directory_ = false;
  std::deque<Component> pending_;
  std::unique_ptr<Directory> directory_;
  int links_ = 0;
};

}  // namespace

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

HostStatus PathRules::Resolve(std::string_view path, std::string* host_path) const {
  Resolution resolution;
  HostStatus status = Resolve(path, &resolution);
  *host_path = std::move(resolution.host_path);
  return status;
}

bool IsFollowedLink(const EntryInfo& link, std::optional<uint32_t> user) {
  if (!user) return true;
  return (link.owner == *user || link.owner == 0) && link.links <= 1;
}

std::string WhoMayWrite(const FileSystem& files, const EntryInfo& entry) {
  if ((entry.mode & 002) != 0) return "anyone";
  return "the group " + files.GroupName(entry.group);
}

bool IsSafeDirectory(const EntryInfo& directory, std::optional<uint32_t> user) {
  if (!user) return true;
  return (directory.owner == *user || directory.owner == 0) && (directory.mode & 022) == 0;
}

HostStatus SpecialFileRefusal(const FileSystem& files, const EntryInfo& special,
                              const EntryInfo& directory, const std::string& path) {
  const std::optional<uint32_t> user = files.user();
  if (!user) return {};
  const bool hard_links = special.kind == EntryKind::kRegular;
  const std::string what = special.kind == EntryKind::kFifo     ? "the FIFO "
                           : special.kind == EntryKind::kDevice ? "the device "
                           : hard_links                         ? "the file "
                                                                : "the special file ";
  std::string why;
  if (special.owner != *user && special.owner != 0) {
    why = "belongs to " + files.UserName(special.owner);
  } else if (!hard_links && special.links > 1) {
    why = "has " + std::to_string(special.links) + " hard links";
  } else if (!IsSafeDirectory(directory, user)) {
    why = directory.owner != *user && directory.owner != 0
              ? "lies in a directory of " + files.UserName(directory.owner)
              : "lies in a directory that " + WhoMayWrite(files, directory) + " may write";
  } else {
    return {};
  }
  std::string words = what + path;
  if (hard_links) words += ", which has " + std::to_string(special.links) + " hard links,";
  words += " " + why + ", so another user could have put or linked it there";
  if (hard_links) words += ": name the list's file by a symbolic link instead";
  return {kErrorAccess, words};
}

std::string HostPath(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
    path.remove_prefix(2);
  }
  std::string host(path);
  for (char& c : host) {
    if (c == '\\') c = '/';
  }
  return host;
}

// Component by component from directory handles, so that every directory on the
// way is found the DOS way, a lookup the host cannot make is reported and never
// taken for a missing name (a directory that cannot be read must not let a list
// make "NEW.TXT" beside an existing "new.txt"), and no link is followed that
// another user could have planted.
HostStatus PosixPathRules::Resolve(std::string_view path, Resolution* resolution) const {
  *resolution = Resolution();
  return PosixResolution(files_, resolution).Run(path);
}

std::vector<std::string> ConfigCandidates(std::string_view search_list, char list_separator,
                                          char dir_separator, std::string_view file_name) {
  std::vector<std::string> candidates;
  candidates.emplace_back(file_name);
  while (!search_list.empty()) {
    size_t end = search_list.find(list_separator);
    std::string_view entry = search_list.substr(0, end);
    std::string candidate(entry);
    if (entry.empty() || (entry.back() != ':' && entry.back() != dir_separator)) {
      candidate += dir_separator;
    }
    candidate += file_name;
    candidates.push_back(std::move(candidate));
    if (end == std::string_view::npos) break;
    search_list.remove_prefix(end + 1);
  }
  return candidates;
}

}  // namespace callerscope
