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
// on the way a directory, and resolves to itself again. The Windows rules keep
// the path as written; on a model of a Win32 host over the same tree
// (fuzz/windows_model.h: drives, drive-relative paths, both separators, ".."
// taken by name, names matched ignoring case) they accept a path exactly when
// the directory its last name stands in exists, a file there being no
// directory, and their entry names that directory.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "fuzz/path_trees.h"
#include "fuzz/windows_model.h"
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

struct Result {
  int error = -1;
  std::string path;
  std::string reason;
  bool operator==(const Result&) const = default;
};

Result Resolve(const PathRules& rules, std::string_view path) {
  Result result;
  const HostStatus status = rules.Resolve(path, &result.path);
  result.error = status.error;
  result.reason = status.reason;
  return result;
}

// The error numbers a resolution on the in-memory tree may end with: 2 for an
// empty path, 3 for a directory that is missing or none, and the host's 5 for a
// name longer than 255 bytes.
bool ResolutionError(const Result& result) {
  return result.error == 0 || result.error == 2 || result.error == 3 ||
         (result.error == 5 && result.reason == "File name too long");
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
  EntryKind kind = EntryKind::kMissing;
  Check(files.Lookup(path, &kind).ok(), "a lookup of a resolved path failed");
  return kind;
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
      std::vector<std::string> entries;
      Check(files.ReadDirectory(prefix.empty() ? "." : prefix, &entries).ok(),
            "a directory on the way cannot be read");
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

// The Windows rules' answer, read on the Windows model of the same tree: a path
// is accepted when the directory its last name stands in exists there (or, for
// a path ending in a separator or a drive alone, when it is that directory), and
// refused with 3 when it does not; Entry names that directory and that name.
// The rules keep every path as written, for the host to read.
void CheckWindowsMeaning(const MemoryFileSystem& files, const WindowsModel& model,
                         std::string_view cut, const Result& result) {
  Check(result.path == cut, "the Windows rules changed the path");
  if (cut.empty() || !WindowsModel::Reads(cut)) return;
  const std::vector<std::string> written = WindowsModel::Names(cut);
  // A last name "." or ".." is taken out by Win32 before the directory it stands
  // in is asked; the rules ask for that directory as written, which only gives
  // a list that names a directory 3 rather than 5.
  if (!written.empty() && (written.back() == "." || written.back() == "..")) return;
  const bool names_directory = written.empty() || WindowsModel::IsSeparator(cut.back());
  const std::optional<std::vector<std::string>> names = model.Normalize(cut);
  std::vector<std::string> parent_names;
  if (names) {
    parent_names = *names;
    if (!names_directory && !parent_names.empty()) parent_names.pop_back();
  }
  const WindowsModel::Place holder = names ? model.Walk(parent_names) : WindowsModel::Place{};
  if (holder.ambiguous) return;
  const bool exists = holder.found && holder.kind == EntryKind::kDirectory;
  g_context += " on Windows";
  Check(result.error == (exists ? 0 : 3), "the Windows rules misjudge the directory of a path");
  if (result.error != 0 || names_directory) return;

  const HostEntry entry = WindowsPathRules(model).Entry(cut);
  Check(entry.name == written.back(), "the Windows entry is not the last name written");
  std::optional<FileIdentity> directory, expected;
  Check(model.Identify(entry.directory, &directory).ok() && directory.has_value(),
        "the Windows entry's directory is not found");
  Check(files.Identify(holder.tree_path, &expected).ok() && directory == expected,
        "the Windows entry's directory is another directory");
}

}  // namespace
}  // namespace callerscope

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace callerscope;
  FuzzInput in(data, size);
  static const char* const kWorkingDirectories[] = {"/", "/bbs", "/BBS/txt"};
  const std::string working_directory = in.Pick(kWorkingDirectories);
  MemoryFileSystem files(working_directory);
  AddTree(in, files);
  const PosixPathRules posix(files);
  const WindowsPathRules windows(files);
  const WindowsModel windows_host(files, working_directory);
  const WindowsPathRules windows_on_model(windows_host);

  std::vector<std::string> paths;
  for (size_t count = 1 + in.Below(6); count > 0; --count) paths.push_back(SomePath(in));
  for (const std::string& path : paths) {
    const std::string_view cut = std::string_view(path).substr(0, path.find('\0'));
    g_context = "path \"" + std::string(cut) + "\"";
    const Result first = Resolve(posix, path);
    Check(first == Resolve(posix, path), "the POSIX rules changed their mind");
    Check((first.error == 2) == cut.empty(), "2 is the empty path, and only that");
    Check(ResolutionError(first), "a POSIX error number");
    if (first.error == 0) CheckPosixResult(files, posix, cut, first.path);

    const Result windows_first = Resolve(windows, path);
    Check(windows_first == Resolve(windows, path), "the Windows rules changed their mind");
    Check((windows_first.error == 2) == cut.empty(), "2 is the empty Windows path, and only that");
    Check(ResolutionError(windows_first), "a Windows error number");
    Check(windows_first.path == cut, "the Windows rules changed the path");
    CheckWindowsMeaning(files, windows_host, cut, Resolve(windows_on_model, path));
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
