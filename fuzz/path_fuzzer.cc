// Random trees of names on the in-memory host and random DOS and host paths
// resolved through the POSIX and the Windows path rules.
//
// Input: a tree (directories, files and devices whose names are case variants,
// dots, long names, names with a NUL, drive-like names, raw bytes; a file may
// stand where a path expects a directory), then the working directory, then
// paths made of drives, both separators, those names and raw bytes, trailing
// separators and NULs, and at last a host fault for one more round.
//
// Checked: resolution always ends, with a result or one of the host's error
// numbers (2, 3, 4, 5); the same path gives the same result on every call; a
// resolved POSIX path has one component for each written one, the exact name
// wherever the directory holds it, else the least case variant, every directory
// on the way a directory, and resolves to itself again; the Windows rules keep
// the path as written and accept it only where its directory is one.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "testing/memory_file_system.h"

namespace callerscope {
namespace {

// The path under test, for the message of a broken invariant.
std::string g_context;

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "path invariant broken: %s (%s)\n", what, g_context.c_str());
  std::abort();
}

const std::string kNames[] = {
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

char FlipCase(char c) {
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
  return c;
}

// A name of the table, its letters' case flipped where the input says, or raw bytes.
std::string SomeName(FuzzInput& in) {
  if (in.Below(8) == 0) return in.Bytes(12);
  std::string name = in.Pick(kNames);
  const uint8_t flips = in.Byte();
  for (size_t i = 0; i < name.size() && i < 8; ++i) {
    if ((flips >> i) & 1) name[i] = FlipCase(name[i]);
  }
  return name;
}

bool TreeName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

void AddTree(FuzzInput& in, MemoryFileSystem& files) {
  for (size_t entries = in.Below(24); entries > 0; --entries) {
    const size_t kind = in.Below(3);
    std::string path;
    bool sound = true;
    for (size_t depth = 1 + in.Below(3); depth > 0; --depth) {
      const std::string name = SomeName(in);
      sound = sound && TreeName(name);
      path += "/" + name;
      // Nothing can stand below a file or a device.
      if (sound && files.Exists(path) && depth > 1) {
        sound = files.Info(path).kind == EntryKind::kDirectory;
      }
    }
    if (!sound || files.Exists(path)) continue;
    if (kind == 0) files.AddDirectory(path);
    if (kind == 1) files.AddFile(path, "x");
    if (kind == 2) files.AddDevice(path);
  }
}

std::string SomePath(FuzzInput& in) {
  static const std::string_view kDrives[] = {"", "", "C:", "c:", "1:", ":"};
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

struct Result {
  int error = -1;
  std::string path;
  bool operator==(const Result&) const = default;
};

Result Resolve(const PathRules& rules, std::string_view path) {
  Result result;
  result.error = rules.Resolve(path, &result.path).error;
  return result;
}

std::vector<std::string> Components(std::string_view path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

EntryKind KindOf(const MemoryFileSystem& files, const std::string& path) {
  return files.Info(path).kind;
}

// A path the POSIX rules resolved, component by component against the tree.
void CheckPosixResult(const MemoryFileSystem& files, const PosixPathRules& rules,
                      std::string_view cut, const std::string& resolved) {
  const std::string written = HostPath(cut);
  g_context += " resolved \"" + resolved + "\"";
  const std::vector<std::string> names = Components(written);
  // The current directory, written as nothing at all, resolves to ".".
  const std::vector<std::string> found =
      Components(resolved == "." && names.empty() ? "" : resolved);
  const bool absolute = !written.empty() && written[0] == '/';
  const bool directory = !written.empty() && written.back() == '/';
  Check(found.size() == names.size(), "a component more or less than written");
  Check(absolute == (!resolved.empty() && resolved[0] == '/'), "absolute or relative changed");
  Check(!directory || resolved.back() == '/', "a trailing separator dropped");
  std::string prefix = absolute ? "/" : "";
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    Check(EqualIgnoringAsciiCase(found[i], name), "a component that is not the name written");
    const std::string exact = prefix + (prefix.empty() || prefix == "/" ? "" : "/") + name;
    if (name == "." || name == "..") {
      Check(found[i] == name, "a dot component matched against the entries");
    } else if (files.Exists(exact)) {
      Check(found[i] == name, "a case variant won over the exact name");
    } else {
      Check(KindOf(files, prefix.empty() ? "." : prefix) == EntryKind::kDirectory,
            "a directory on the way is none");
      const std::vector<std::string> entries = files.Entries(prefix.empty() ? "." : prefix);
      std::optional<std::string> least;
      for (const std::string& entry : entries) {
        if (EqualIgnoringAsciiCase(entry, name) && (!least || entry < *least)) least = entry;
      }
      Check(found[i] == least.value_or(name), "not the least case variant");
    }
    prefix += (prefix.empty() || prefix == "/" ? "" : "/") + found[i];
    const bool last = i + 1 == names.size();
    if (!last || directory) {
      Check(KindOf(files, prefix) == EntryKind::kDirectory,
            "a component on the way is no directory");
    }
  }
  // A resolved path is a host path already: it resolves to itself, unless a name
  // in it reads as a drive or a separator.
  const bool plain =
      resolved.find('\\') == std::string::npos && !(resolved.size() >= 2 && resolved[1] == ':');
  if (plain) {
    const Result again = Resolve(rules, resolved);
    Check(again.error == 0 && again.path == resolved, "a resolved path resolves elsewhere");
  }
}

void CheckWindowsResult(const MemoryFileSystem& files, std::string_view cut, const Result& result) {
  Check(result.path == cut, "the Windows rules changed the path");
  if (result.error != 0) return;
  size_t end = cut.find_last_of("\\/");
  const bool drive_alone = cut.size() == 2 && cut[1] == ':';
  if (drive_alone) end = cut.size() - 1;
  if (end == std::string_view::npos) return;
  Check(KindOf(files, std::string(cut.substr(0, end + 1))) == EntryKind::kDirectory,
        "a Windows path accepted in a directory that is none");
}

}  // namespace
}  // namespace callerscope

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace callerscope;
  FuzzInput in(data, size);
  static const char* const kWorkingDirectories[] = {"/", "/bbs", "/BBS/txt"};
  MemoryFileSystem files(in.Pick(kWorkingDirectories));
  AddTree(in, files);
  const PosixPathRules posix(files);
  const WindowsPathRules windows(files);

  std::vector<std::string> paths;
  for (size_t count = 1 + in.Below(6); count > 0; --count) paths.push_back(SomePath(in));
  for (const std::string& path : paths) {
    const std::string_view cut = std::string_view(path).substr(0, path.find('\0'));
    g_context = "path \"" + std::string(cut) + "\"";
    const Result first = Resolve(posix, path);
    Check(first == Resolve(posix, path), "the POSIX rules changed their mind");
    Check((first.error == 2) == cut.empty(), "2 is the empty path, and only that");
    Check(first.error == 0 || first.error == 2 || first.error == 3, "a POSIX error number");
    if (first.error == 0) CheckPosixResult(files, posix, cut, first.path);

    const Result windows_first = Resolve(windows, path);
    Check(windows_first == Resolve(windows, path), "the Windows rules changed their mind");
    Check((windows_first.error == 2) == cut.empty(), "2 is the empty Windows path, and only that");
    Check(windows_first.error == 0 || windows_first.error == 2 || windows_first.error == 3,
          "a Windows error number");
    CheckWindowsResult(files, cut, windows_first);
  }

  // A host that fails one lookup or directory read: the error is the host's own.
  static const int kErrors[] = {2, 3, 4, 5};
  Fault fault;
  fault.at = 1 + in.Below(6);
  fault.error = in.Pick(kErrors);
  fault.sticky = in.Bit();
  files.InjectFault(fault);
  for (const std::string& path : paths) {
    for (const PathRules* rules :
         {static_cast<const PathRules*>(&posix), static_cast<const PathRules*>(&windows)}) {
      const Result result = Resolve(*rules, path);
      Check(result.error == 0 || (result.error >= 2 && result.error <= 5), "an error number");
    }
  }
  return 0;
}
