// The trees and paths of the path harnesses: names that differ only in case,
// dots, drive-like names, long names, names with a NUL and raw bytes; entries of
// every kind (directories, files, devices, FIFOs, symbolic links that lead on,
// up, nowhere or round, hard links), of the process's user, of root or of
// another user, directories writable by others or sticky; paths made of drives,
// both separators, those names, trailing separators and NULs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/file_system.h"
#include "testing/memory_file_system.h"

namespace callerscope {

inline const std::string kNames[] = {
    "bbs",
    "BBS",
    "Bbs",
    "users.bbs",
    "USERS.BBS",
    "Users.Bbs",
    "txt",
    "TXT",
    "a",
    "A",
    "clsc.cfg",
    "CLSC.CFG",
    ".x",
    "x.",
    "...",
    "C:",
    "c:",
    "a b",
    "\x82t\x90",
    "\x82T\x90",
    std::string("n\0l", 3),
    std::string(255, 'n'),
    std::string(255, 'N'),
    std::string(256, 'N'),
};

inline char FlipCase(char c) {
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
  return c;
}

// A name of the table, its letters' case flipped where the input says, or raw bytes.
inline std::string SomeName(FuzzInput& in) {
  if (in.Below(8) == 0) return in.Bytes(12);
  std::string name = in.Pick(kNames);
  const uint8_t flips = in.Byte();
  for (size_t i = 0; i < name.size() && i < 8; ++i) {
    if ((flips >> i) & 1) name[i] = FlipCase(name[i]);
  }
  return name;
}

// What a tree may hold: `on_disk`, only names a POSIX file system can hold (no
// NUL, at most 255 bytes); `owners`, the ids its entries may belong to besides
// the process's own; `devices`, whether it holds devices.
struct TreeOptions {
  bool on_disk = false;
  std::vector<uint32_t> owners = {0, 2000};
  bool devices = true;
};

inline bool TreeName(std::string_view name, const TreeOptions& options) {
  if (options.on_disk && (name.find('\0') != std::string_view::npos || name.size() > 255)) {
    return false;
  }
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

// The target of a symbolic link of the tree: a name, a path up or down, an
// absolute path, one ending in a separator, or nothing at all.
inline std::string SomeTarget(FuzzInput& in, bool on_disk) {
  static const std::string_view kStarts[] = {"", "", "/", "../", "./", "../../"};
  std::string target(in.Pick(kStarts));
  for (size_t parts = 1 + in.Below(3); parts > 0; --parts) {
    target += parts > 1 && in.Below(4) == 0 ? std::string("..") : SomeName(in);
    if (parts > 1) target += '/';
  }
  if (in.Below(6) == 0) target += '/';
  // A target holds no NUL; an empty one (which no POSIX file system makes) is
  // made so only now and then.
  target = target.substr(0, target.find('\0'));
  return target.empty() && (on_disk || in.Bit()) ? "a" : target;
}

// Up to 23 entries at depths 1 to 3, parents made as directories; nothing below
// a file or anything else that is no directory. Each entry belongs to the
// process's user, or now and then to another owner of `options`; a directory may
// be writable by its group or by anyone, or sticky.
inline void AddTree(FuzzInput& in, MemoryFileSystem& files, const TreeOptions& options = {}) {
  std::vector<std::string> made_files;
  const uint32_t self = files.user().value_or(0);
  for (size_t entries = in.Below(24); entries > 0; --entries) {
    const size_t kind = in.Below(8);
    std::string path;
    bool sound = true;
    for (size_t depth = 1 + in.Below(3); depth > 0; --depth) {
      const std::string name = SomeName(in);
      sound = sound && TreeName(name, options);
      path += "/" + name;
      // Nothing can stand below a file, a device or a link.
      if (sound && files.Exists(path) && depth > 1) {
        sound = files.Info(path).kind == EntryKind::kDirectory;
      }
    }
    if (!sound || files.Exists(path)) continue;
    switch (kind) {
      case 0:
      case 1:
        files.AddDirectory(path);
        break;
      case 2:
        files.AddFile(path, "x");
        made_files.push_back(path);
        break;
      case 3:
        if (options.devices) files.AddDevice(path);
        break;
      case 4:
        files.AddFifo(path);
        break;
      case 5:
      case 6:
        files.AddSymbolicLink(path, SomeTarget(in, options.on_disk));
        break;
      case 7:
        if (made_files.empty()) continue;
        files.AddHardLink(made_files[in.Below(made_files.size())], path);
        break;
    }
    if (!files.Exists(path)) continue;
    const size_t owner = in.Below(4 + options.owners.size());
    if (owner >= 4) {
      const uint32_t id = options.owners[owner - 4];
      files.SetOwner(path, id, id);
    } else {
      files.SetOwner(path, self, self);
    }
    if (files.Info(path).kind == EntryKind::kDirectory) {
      static const uint32_t kModes[] = {0755, 0755, 0755, 0775, 0777, 01777, 01755};
      files.SetMode(path, in.Pick(kModes));
    }
  }
}

// A DOS or host path: a drive or none, separators of both kinds, dots, names of
// the table or raw bytes, and now and then a NUL and more after it.
inline std::string SomePath(FuzzInput& in) {
  static const std::string_view kDrives[] = {"", "", "C:", "c:", "1:", ":", "D:"};
  static const std::string_view kSeparators[] = {"\\", "/", "//", "\\/"};
  std::string path(in.Pick(kDrives));
  if (in.Bit()) path += in.Pick(kSeparators);
  for (size_t parts = in.Below(5); parts > 0; --parts) {
    switch (in.Below(6)) {
      case 0:
        path += ".";
        break;
      case 1:
        path += "..";
        break;
      default:
        path += SomeName(in);
    }
    if (parts > 1 || in.Bit()) path += in.Pick(kSeparators);
  }
  if (in.Below(4) == 0) path += std::string(1, '\0') + SomeName(in);
  return path;
}

}  // namespace callerscope
