// Windows paths as a Win32 host reads them, over an in-memory tree that stands
// for drive C:, so that the Windows path rules can be checked for what their
// answers mean on every host.
//
// The model: a leading letter and colon names a drive; C: is the tree, with the
// tree's working directory as its current directory, and no other drive exists.
// `\` and `/` both separate and a run of them is one; "." and ".." are taken out
// by name before any directory is asked (".." at a drive's root stays there), as
// Win32 does; names match ignoring ASCII case. It reads only the paths a Win32
// host reads so (Reads): no UNC path, no name that Windows would change or
// refuse (a trailing dot or blank, a character Windows forbids, a byte above
// 127, a device name), nothing longer than MAX_PATH.
#pragma once

#include <cctype>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "platform/paths.h"
#include "testing/memory_file_system.h"

namespace callerscope {

// A directory of the tree as Win32 reads it: a name is found ignoring case.
// The path rules ask nothing else of a directory.
class ModelDirectory final : public Directory {
 public:
  ModelDirectory(const MemoryFileSystem& tree, std::string tree_path,
                 std::unique_ptr<Directory> directory)
      : tree_(tree), tree_path_(std::move(tree_path)), directory_(std::move(directory)) {}

  const EntryInfo& info() const override { return directory_->info(); }
  const std::string& path() const override { return directory_->path(); }
  HostStatus Look(std::string_view name, EntryInfo* info) const override {
    *info = {};
    for (const std::string& entry : tree_.Entries(tree_path_)) {
      if (EqualIgnoringAsciiCase(entry, name)) {
        *info = tree_.Info(tree_path_ + (tree_path_ == "/" ? "" : "/") + entry);
        return {};
      }
    }
    return {};
  }
  HostStatus Names(std::vector<std::string>* names) const override {
    return directory_->Names(names);
  }
  HostStatus ReadLink(std::string_view, std::string*) const override { return Unmodelled(); }
  HostStatus OpenDirectory(std::string_view, std::unique_ptr<Directory>*) const override {
    return Unmodelled();
  }
  HostStatus OpenForReading(std::string_view, std::unique_ptr<ReadableFile>*) const override {
    return Unmodelled();
  }
  HostStatus OpenForWriting(std::string_view, std::unique_ptr<WritableFile>*) const override {
    return Unmodelled();
  }
  HostStatus MakeNewFile(std::string_view, std::unique_ptr<NewFile>*) const override {
    return Unmodelled();
  }
  HostStatus TestWritable(std::string_view) const override { return Unmodelled(); }
  HostStatus TestNewFile() const override { return Unmodelled(); }

 private:
  static HostStatus Unmodelled() { return {kErrorAccess, "not in the model"}; }

  const MemoryFileSystem& tree_;
  std::string tree_path_;
  std::unique_ptr<Directory> directory_;
};

class WindowsModel final : public FileSystem {
 public:
  // Where a path leads in the tree.
  struct Place {
    bool found = false;      // every component matched an entry
    bool ambiguous = false;  // a directory on the way holds two names for one component
    std::string tree_path;   // the tree's path of the entry found
    EntryKind kind = EntryKind::kMissing;
  };

  WindowsModel(const MemoryFileSystem& tree, std::string working_directory)
      : tree_(tree), working_directory_(std::move(working_directory)) {}

  static bool IsSeparator(char c) { return c == '\\' || c == '/'; }

  // Whether the model reads `path` as a Win32 host would.
  static bool Reads(std::string_view path) {
    std::string_view rest = path;
    if (HasDrive(rest)) {
      rest.remove_prefix(2);
    } else if (rest.size() >= 2 && IsSeparator(rest[0]) && IsSeparator(rest[1])) {
      return false;  // \\server\share
    }
    if (path.size() > 259) return false;
    for (const std::string& name : Split(rest)) {
      if (name == "." || name == "..") continue;
      if (name.size() > 255 || name.back() == '.' || name.back() == ' ') return false;
      for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte > 0x7E || std::string_view("<>:\"|?*").find(c) != std::string::npos)
          return false;
      }
      std::string stem = name.substr(0, name.find('.'));
      for (char& c : stem) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      for (std::string_view device : {"CON", "PRN", "AUX", "NUL"}) {
        if (stem == device) return false;
      }
      if (stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) &&
          stem[3] >= '1' && stem[3] <= '9')
        return false;
    }
    return true;
  }

  // The components of `path` once its drive, "." and ".." are taken, from the
  // root of its drive; nullopt when the drive is not C:.
  std::optional<std::vector<std::string>> Normalize(std::string_view path) const {
    std::vector<std::string> names;
    char drive = 'C';
    if (HasDrive(path)) {
      drive = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
      path.remove_prefix(2);
    }
    if (drive != 'C') return std::nullopt;
    if (path.empty() || !IsSeparator(path[0])) names = Split(working_directory_);
    for (std::string& name : Split(path)) {
      if (name == ".") continue;
      if (name == "..") {
        if (!names.empty()) names.pop_back();
        continue;
      }
      names.push_back(std::move(name));
    }
    return names;
  }

  // The entry that `names` lead to from the root of C:.
  Place Walk(const std::vector<std::string>& names) const {
    Place place;
    place.tree_path = "/";
    place.kind = EntryKind::kDirectory;
    for (const std::string& name : names) {
      if (place.kind != EntryKind::kDirectory) {
        return Place{false, place.ambiguous, "", EntryKind::kMissing};
      }
      std::optional<std::string> match;
      for (const std::string& entry : tree_.Entries(place.tree_path)) {
        if (!EqualIgnoringAsciiCase(entry, name)) continue;
        if (match) place.ambiguous = true;
        match = entry;
      }
      if (!match) return Place{false, place.ambiguous, "", EntryKind::kMissing};
      place.tree_path += (place.tree_path == "/" ? "" : "/") + *match;
      place.kind = tree_.Info(place.tree_path).kind;
    }
    place.found = true;
    return place;
  }

  // The directory a path names, as Win32 opens it: a file there is none.
  HostStatus OpenDirectory(const std::string& path,
                           std::unique_ptr<Directory>* directory) const override {
    const std::optional<std::vector<std::string>> names = Normalize(path);
    const Place place = names ? Walk(*names) : Place{};
    if (!place.found) return {kErrorNoPath, "The system cannot find the path specified"};
    if (place.kind != EntryKind::kDirectory) return {kErrorNoPath, "The directory name is invalid"};
    std::unique_ptr<Directory> opened;
    if (HostStatus status = tree_.OpenDirectory(place.tree_path, &opened); !status.ok()) {
      return status;
    }
    *directory = std::make_unique<ModelDirectory>(tree_, place.tree_path, std::move(opened));
    return {};
  }
  // Windows makes no rules of owners.
  std::optional<uint32_t> user() const override { return std::nullopt; }
  std::string UserName(uint32_t user) const override { return "user " + std::to_string(user); }
  std::string GroupName(uint32_t group) const override { return std::to_string(group); }

  static bool HasDrive(std::string_view path) {
    return path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
  }
  // The names of `path` after its drive, as written.
  static std::vector<std::string> Names(std::string_view path) {
    if (HasDrive(path)) path.remove_prefix(2);
    return Split(path);
  }

 private:
  static std::vector<std::string> Split(std::string_view path) {
    std::vector<std::string> names;
    size_t start = 0;
    for (size_t i = 0; i <= path.size(); ++i) {
      if (i == path.size() || IsSeparator(path[i])) {
        if (i > start) names.emplace_back(path.substr(start, i - start));
        start = i + 1;
      }
    }
    return names;
  }

  const MemoryFileSystem& tree_;
  std::string working_directory_;
};

}  // namespace callerscope
