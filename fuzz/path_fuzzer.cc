// Random trees of names on the in-memory host and random DOS and host paths
// resolved through the POSIX and the Windows path rules.
//
// Input: the working directory, a tree (fuzz/path_trees.h: directories, files,
// devices, FIFOs, symbolic links and hard links whose names are case variants,
// dots, long names, names with a NUL, drive-like names, raw bytes, owned by the
// process's user, root or another user; a file may stand where a path expects
// a directory), then paths made of drives, both separators, those names and raw
// bytes, trailing separators and NULs, and at last a host fault for one more
// round.
//
// Checked: resolution always ends, with a result or one of the host's error
// numbers (2 to 5, each for its own reasons); the same path gives the same
// result on every call; a resolved POSIX path has one component for each
// written one, the exact name wherever the directory holds it, else the least
// case variant, every directory on the way a directory or a link of the user or
// root with one name, and resolves to itself again; its final entry is what its
// directory holds, and a link only when it is one the rules do not follow. Every
// link the rules may not follow is then given another target, and every path
// resolves exactly as before: no such link is ever read. The Windows rules keep
// the path as written; on a model of a Win32 host over the same tree
// (fuzz/windows_model.h: drives, drive-relative paths, both separators, ".."
// taken by name, names matched ignoring case) they accept a path exactly when
// the directory its last name stands in exists, a file there being no
// directory, and their entry is that directory and the name it holds.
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

// A link the rules may follow: the process's user's (1000) or root's, with one name.
bool Trusted(const EntryInfo& link) {
  return (link.owner == 1000 || link.owner == 0) && link.links == 1;
}

// All that a resolution says, but the directory handle it holds.
struct Full {
  Result result;
  std::string name;
  EntryInfo entry;
  std::vector<DirectoryEntry> entries;
  std::string final_path;
  int unfollowed = 0;
  std::string unfollowed_reason;
  bool operator==(const Full&) const = default;
};

Full ResolveFully(const PathRules& rules, std::string_view path) {
  Full full;
  Resolution resolution;
  const HostStatus status = rules.Resolve(path, &resolution);
  full.result = {status.error, resolution.host_path, status.reason};
  full.name = resolution.name;
  full.entry = resolution.entry;
  full.entries = resolution.entries;
  full.final_path = resolution.final_path;
  full.unfollowed = resolution.unfollowed.error;
  full.unfollowed_reason = resolution.unfollowed.reason;
  if (status.ok()) {
    Check(resolution.directory != nullptr, "a resolution holds no directory");
    // A path that names a directory ends in it, at ".", which is no entry to look up.
    if (resolution.name == ".") {
      Check(resolution.entry == resolution.directory->info(), "a directory is not the one held");
      return full;
    }
    EntryInfo again;
    Check(resolution.directory->Look(resolution.name, &again).ok() &&
              again.kind == resolution.entry.kind && again.identity == resolution.entry.identity,
          "the final entry is not what its directory holds");
    // A final link is one the rules do not follow, and says why.
    Check((resolution.entry.kind == EntryKind::kSymbolicLink) == !resolution.unfollowed.ok(),
          "a final link is followed, or a refusal without one");
    if (resolution.entry.kind == EntryKind::kSymbolicLink) {
      Check(!(resolution.entry.owner == 1000 || resolution.entry.owner == 0) ||
                resolution.entry.links > 1,
            "a link of the user or root with one name is not followed");
    }
  }
  return full;
}

// Every symbolic link below `path` that the rules must not follow is given
// another target: a resolution that never reads it cannot tell.
void RetargetUntrustedLinks(MemoryFileSystem& files, const std::string& path) {
  for (const std::string& name : files.Entries(path)) {
    const std::string whole = (path == "/" ? "" : path) + "/" + name;
    const EntryInfo info = files.Info(whole);
    if (info.kind == EntryKind::kDirectory) RetargetUntrustedLinks(files, whole);
    if (info.kind == EntryKind::kSymbolicLink && !Trusted(info)) {
      files.AddSymbolicLink(whole, files.LinkTarget(whole) == "/" ? "bbs" : "/");
    }
  }
}

Result Resolve(const PathRules& rules, std::string_view path) {
  Result result;
  const HostStatus status = rules.Resolve(path, &result.path);
  result.error = status.error;
  result.reason = status.reason;
  return result;
}

// The error numbers a resolution on the in-memory tree may end with: 2 for an
// empty path or a link to nothing at all, 3 for a directory that is missing or
// none, and 5 for a name longer than 255 bytes, a link among the directories
// that is not followed, or too many links in a row.
bool ResolutionError(const Result& result) {
  if (result.error == 5) {
    return result.reason == "File name too long" ||
           result.reason == "Too many levels of symbolic links" ||
           result.reason.starts_with("the symbolic link ");
  }
  return result.error == 0 || result.error == 2 || result.error == 3;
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
      const EntryInfo info = files.Info(prefix);
      // Past a link its target is walked, which the names as written no longer tell.
      if (info.kind == EntryKind::kSymbolicLink) {
        Check(Trusted(info), "a link among the directories that is not followed");
        break;
      }
      Check(info.kind == EntryKind::kDirectory, "a component on the way is no directory");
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

  // A last name that the directory holds in two spellings is one Windows never has.
  size_t spellings = 0;
  for (const std::string& entry : files.Entries(holder.tree_path)) {
    spellings += EqualIgnoringAsciiCase(entry, written.back()) ? 1 : 0;
  }
  if (spellings > 1) return;
  Resolution resolution;
  Check(WindowsPathRules(model).Resolve(cut, &resolution).ok(), "the Windows rules changed");
  Check(EqualIgnoringAsciiCase(resolution.name, written.back()),
        "the Windows entry is not the last name written");
  Check(resolution.directory != nullptr &&
            resolution.directory->info().identity == files.Info(holder.tree_path).identity,
        "the Windows entry's directory is another directory");
  const std::string held =
      holder.tree_path + (holder.tree_path == "/" ? "" : "/") + resolution.name;
  Check(resolution.entry.kind == (spellings == 1 ? files.Info(held).kind : EntryKind::kMissing),
        "the Windows entry is another kind of entry");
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
  std::vector<Full> resolved;
  for (size_t count = 1 + in.Below(6); count > 0; --count) paths.push_back(SomePath(in));
  for (const std::string& path : paths) {
    const std::string_view cut = std::string_view(path).substr(0, path.find('\0'));
    g_context = "path \"" + std::string(cut) + "\"";
    const Full full = ResolveFully(posix, path);
    const Result& first = full.result;
    Check(full == ResolveFully(posix, path), "the POSIX rules changed their mind");
    Check(!cut.empty() || first.error == 2, "the empty path is not 2");
    Check(first.error != 2 || cut.empty() || first.reason == "No such file or directory",
          "2 for a path that is not empty, and no link to nothing");
    Check(ResolutionError(first), "a POSIX error number");
    if (first.error == 0) CheckPosixResult(files, posix, cut, first.path);
    resolved.push_back(full);

    const Result windows_first = Resolve(windows, path);
    Check(windows_first == Resolve(windows, path), "the Windows rules changed their mind");
    Check((windows_first.error == 2) == cut.empty(), "2 is the empty Windows path, and only that");
    Check(ResolutionError(windows_first), "a Windows error number");
    Check(windows_first.path == cut, "the Windows rules changed the path");
    CheckWindowsMeaning(files, windows_host, cut, Resolve(windows_on_model, path));
  }

  // Links that may not be followed are never read: whatever they lead to, every
  // path resolves as before.
  RetargetUntrustedLinks(files, "/");
  for (size_t i = 0; i < paths.size(); ++i) {
    g_context = "path \"" + paths[i].substr(0, paths[i].find('\0')) + "\" with other targets";
    Check(ResolveFully(posix, paths[i]) == resolved[i], "a link of another owner was followed");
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
