// The path harness's trees built on the real file system, and the same paths
// resolved through the POSIX host and through the in-memory host: the in-memory
// host is the model the whole suite trusts, and this holds it to the real one.
//
// The harness runs confined: before the first input it changes its root to a
// private temporary directory (in a user and mount namespace of its own when it
// is not root), so that no path, however many ".." or "\" it holds, reaches
// outside it; relative paths stay with the process's working directory, which
// is where libFuzzer's corpus and artifacts must be named (no absolute path on
// its command line). Unable to confine itself, it ends with 77 before any input.
//
// Input: as the path harness's (fuzz/path_trees.h), with names a POSIX file
// system can hold in the tree. Checked, for every path: the POSIX rules resolve
// it on both hosts to the same host path, with the same error number and the
// same reason; what a resolved path names is of the same kind on both, and a
// file to identify on both or on neither.
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "fuzz/path_trees.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "testing/memory_file_system.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CALLERSCOPE_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define CALLERSCOPE_ASAN 1
#endif
#ifdef CALLERSCOPE_ASAN
#include <sanitizer/common_interface_defs.h>
#endif

namespace callerscope {
namespace {

std::string g_context;

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "host invariant broken: %s (%s)\n", what, g_context.c_str());
  std::abort();
}

[[noreturn]] void Unconfined(const char* what) {
  std::fprintf(stderr, "posix_host_fuzzer: cannot confine itself: %s: %s\n", what,
               std::strerror(errno));
  std::exit(77);
}

// The directory that is the harness's root, and the one that holds it; the
// root and the working directory the process had, taken back at its end.
int g_root = -1;
int g_parent = -1;
std::string g_root_name;
int g_old_root = -1;
int g_old_working_directory = -1;

// Removes everything below the directory `fd`, never following a link.
void EmptyDirectory(int fd) {
  const int listing = ::dup(fd);
  DIR* dir = listing < 0 ? nullptr : ::fdopendir(listing);
  Check(dir != nullptr, "the tree's directory cannot be read");
  ::rewinddir(dir);  // the duplicate shares the offset a listing before left at the end
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  for (const std::string& name : names) {
    if (::unlinkat(fd, name.c_str(), 0) == 0) continue;
    const int below = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    Check(below >= 0, "an entry of the tree cannot be removed");
    EmptyDirectory(below);
    ::close(below);
    Check(::unlinkat(fd, name.c_str(), AT_REMOVEDIR) == 0, "a directory of the tree stays");
  }
}

// At the end the tree goes, and the process has its own root again, so that
// what runs after it (LeakSanitizer reads /proc) finds the system as it was.
void RemoveRoot() {
  EmptyDirectory(g_root);
  ::unlinkat(g_parent, g_root_name.c_str(), AT_REMOVEDIR);
  if (::fchdir(g_old_root) != 0 || ::chroot(".") != 0) return;
  if (::fchdir(g_old_working_directory) != 0) std::perror("posix_host_fuzzer: fchdir");
}

bool WriteFile(const char* path, const std::string& text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return ok;
}

// A user namespace where this user is root, so that a user may change its root.
void BecomeRootOfOwnNamespace() {
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) Unconfined("unshare");
  if (!WriteFile("/proc/self/setgroups", "deny") ||
      !WriteFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
      !WriteFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
    Unconfined("the namespace's user map");
  }
}

void Confine() {
  const char* temporary = std::getenv("TMPDIR");
  std::string base = temporary != nullptr && temporary[0] == '/' ? temporary : "/tmp";
  std::string made = base + "/callerscope-host-XXXXXX";
  if (::mkdtemp(made.data()) == nullptr) Unconfined("mkdtemp");
  g_parent = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  g_root_name = made.substr(base.size() + 1);
  g_root = ::open(made.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  g_old_root = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  g_old_working_directory = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (g_parent < 0 || g_root < 0 || g_old_root < 0 || g_old_working_directory < 0) {
    Unconfined("open");
  }
  std::atexit(RemoveRoot);
#ifdef CALLERSCOPE_ASAN
  // The symbolizer starts now, while the binary can still be named: a report
  // made after the root has changed still shows the lines of the source.
  char frame[64];
  __sanitizer_symbolize_pc(__builtin_return_address(0), "%p", frame, sizeof frame);
#endif
  if (::geteuid() != 0) BecomeRootOfOwnNamespace();
  if (::chroot(made.c_str()) != 0) Unconfined("chroot");
  struct stat root, tree;
  if (::stat("/", &root) != 0 || ::fstat(g_root, &tree) != 0 || root.st_dev != tree.st_dev ||
      root.st_ino != tree.st_ino) {
    std::fprintf(stderr, "posix_host_fuzzer: the root is not the private directory\n");
    std::exit(77);
  }
}

// Builds below the root what the in-memory host holds below `path`.
void Materialize(const MemoryFileSystem& files, const std::string& path) {
  std::vector<std::string> names;
  Check(files.ReadDirectory(path, &names).ok(), "the in-memory tree cannot be read");
  for (const std::string& name : names) {
    const std::string whole = (path == "/" ? "" : path) + "/" + name;
    const char* relative = whole.c_str() + 1;
    EntryKind kind = EntryKind::kMissing;
    Check(files.Lookup(whole, &kind).ok(), "the in-memory tree cannot be looked up");
    if (kind == EntryKind::kDirectory) {
      Check(::mkdirat(g_root, relative, 0755) == 0, "a directory cannot be made");
      Materialize(files, whole);
    } else if (kind == EntryKind::kRegular) {
      const int fd = ::openat(g_root, relative, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      Check(fd >= 0 && ::write(fd, "x", 1) == 1, "a file cannot be made");
      ::close(fd);
    } else {
      Check(::mkfifoat(g_root, relative, 0644) == 0, "a FIFO cannot be made");
    }
  }
}

// A path resolved by the POSIX rules, and what the host then finds there: the
// kind of entry, and whether a file stands there to be identified.
struct Resolved {
  HostStatus status;
  std::string path;
  HostStatus looked;
  EntryKind kind = EntryKind::kMissing;
  HostStatus identified;
  bool has_identity = false;
};

Resolved ResolveOn(const FileSystem& files, std::string_view path) {
  Resolved resolved;
  resolved.status = PosixPathRules(files).Resolve(path, &resolved.path);
  if (!resolved.status.ok()) return resolved;
  resolved.looked = files.Lookup(resolved.path, &resolved.kind);
  std::optional<FileIdentity> identity;
  resolved.identified = files.Identify(resolved.path, &identity);
  resolved.has_identity = identity.has_value();
  return resolved;
}

std::string Describe(const Resolved& r) {
  return std::to_string(r.status.error) + " \"" + r.path + "\" (" + r.status.reason +
         "), then kind " + std::to_string(static_cast<int>(r.kind)) + " (" + r.looked.reason +
         "), " + (r.has_identity ? "a file" : "no file") + " (" + r.identified.reason + ")";
}

}  // namespace
}  // namespace callerscope

#ifdef CALLERSCOPE_ASAN
// LeakSanitizer stops the process to look for leaks through /proc, which the
// changed root does not hold; the path harness looks for leaks in the same code.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
#endif

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // The corpus and the artifacts are named from the working directory, which a
  // change of the root leaves where it is.
  for (int i = 1; i < *argc; ++i) {
    const std::string_view arg = (*argv)[i];
    if (arg.starts_with('/') || arg.find("=/") != std::string_view::npos) {
      std::fprintf(stderr,
                   "posix_host_fuzzer: %s: give paths relative to the working directory; the "
                   "harness changes its root\n",
                   (*argv)[i]);
      std::exit(2);
    }
  }
  callerscope::Confine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace callerscope;
  FuzzInput in(data, size);
  static const char* const kWorkingDirectories[] = {"/", "/bbs", "/BBS/txt"};
  const std::string working_directory = in.Pick(kWorkingDirectories);
  MemoryFileSystem memory(working_directory);
  AddTree(in, memory, /*on_disk=*/true);
  EmptyDirectory(g_root);
  Materialize(memory, "/");
  const std::unique_ptr<FileSystem> disk = NewHostFileSystem(working_directory);

  for (size_t count = 1 + in.Below(6); count > 0; --count) {
    const std::string path = SomePath(in);
    g_context = "path \"" + path.substr(0, path.find('\0')) + "\" in " + working_directory;
    const Resolved on_memory = ResolveOn(memory, path);
    const Resolved on_disk = ResolveOn(*disk, path);
    g_context += ": in memory " + Describe(on_memory) + ", on disk " + Describe(on_disk);
    Check(on_memory.status.error == on_disk.status.error, "the hosts give another error number");
    Check(on_memory.path == on_disk.path, "the hosts resolve the path to another host path");
    Check(on_memory.status.reason == on_disk.status.reason, "the hosts give another reason");
    Check(on_memory.looked.error == on_disk.looked.error && on_memory.kind == on_disk.kind,
          "the hosts find another kind of entry");
    Check(on_memory.identified.error == on_disk.identified.error &&
              on_memory.has_identity == on_disk.has_identity,
          "the hosts identify another file, or none");
  }
  return 0;
}
