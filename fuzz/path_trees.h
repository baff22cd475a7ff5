// The trees and paths of the path harnesses: names that differ only in case,
// dots, drive-like names, long names, names with a NUL and raw bytes; paths made
// of drives, both separators, those names, trailing separators and NULs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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

// A name a directory of the in-memory host can hold; with `on_disk`, one that a
// POSIX file system can hold too: no NUL, at most 255 bytes.
inline bool TreeName(std::string_view name, bool on_disk) {
  if (on_disk && (name.find('\0') != std::string_view::npos || name.size() > 255)) return false;
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

// Up to 23 directories, files and devices at depths 1 to 3, parents made as
// directories; nothing below a file or a device.
inline void AddTree(FuzzInput& in, MemoryFileSystem& files, bool on_disk = false) {
  for (size_t entries = in.Below(24); entries > 0; --entries) {
    const size_t kind = in.Below(3);
    std::string path;
    bool sound = true;
    for (size_t depth = 1 + in.Below(3); depth > 0; --depth) {
      const std::string name = SomeName(in);
      sound = sound && TreeName(name, on_disk);
      path += "/" + name;
      // Nothing can stand below a file or a device.
      if (sound && files.Exists(path) && depth > 1) {
        EntryKind found = EntryKind::kMissing;
        sound = files.Lookup(path, &found).ok() && found == EntryKind::kDirectory;
      }
    }
    if (!sound || files.Exists(path)) continue;
    if (kind == 0) files.AddDirectory(path);
    if (kind == 1) files.AddFile(path, "x");
    if (kind == 2) files.AddDevice(path);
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
