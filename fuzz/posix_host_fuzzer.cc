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
// system can hold, built on disk entry for entry: directories with their modes
// (writable by the group or by anyone, sticky), files, FIFOs, symbolic links,
// hard links, and where the harness is the system's root (CI) devices and
// entries of another user. The process is root in its root, so every path is
// resolved as a run of root's resolves it. Checked, for every path: the POSIX
// rules resolve it on both hosts to the same host path, with the same error
// number and reason, through the same entries (each directory the same
// directory), to the same final entry (kind, owner, group, mode, links, file),
// following the same links and refusing the same ones with the same words,
// finding the same directory unsafe; and the host opens that entry for reading
// and judges it writable alike.
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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

// Whether the harness runs as the system's root (in CI), which may give entries
// other owners and make devices; else as root of a user namespace of its own,
// which has only its own user.
bool g_real_root = false;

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
  // The tree's root is a directory of root's that others may read, as "/" is.
  if (::fchmod(g_root, 0755) != 0) Unconfined("fchmod");
  g_real_root = ::geteuid() == 0;
  if (!g_real_root) BecomeRootOfOwnNamespace();
  if (::chroot(made.c_str()) != 0) Unconfined("chroot");
  struct stat root, tree;
  if (::stat("/", &root) != 0 || ::fstat(g_root, &tree) != 0 || root.st_dev != tree.st_dev ||
      root.st_ino != tree.st_ino) {
    std::fprintf(stderr, "posix_host_fuzzer: the root is not the private directory\n");
    std::exit(77);
  }
}

// The identities of the tree's entries on disk, by their identity in memory.
std::map<std::pair<uint64_t, uint64_t>, FileIdentity> g_on_disk;

FileIdentity DiskIdentity(const char* relative) {
  struct stat st;
  Check(::fstatat(g_root, *relative == '\0' ? "." : relative, &st, AT_SYMLINK_NOFOLLOW) == 0,
        "an entry of the tree is gone");
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

// Builds below the root what the in-memory host holds below `path`: each entry
// of its kind, owner and mode, a second name of a file as a hard link.
void Materialize(const MemoryFileSystem& files, const std::string& path) {
  for (const std::string& name : files.Entries(path)) {
    const std::string whole = (path == "/" ? "" : path) + "/" + name;
    const char* relative = whole.c_str() + 1;
    const EntryInfo info = files.Info(whole);
    const auto key = std::make_pair(info.identity.device, info.identity.index);
    if (const auto linked = g_on_disk.find(key); linked != g_on_disk.end()) {
      // Another name of a file made already: found by its identity on disk.
      Check(info.kind != EntryKind::kDirectory, "a directory with two names");
      continue;
    }
    switch (info.kind) {
      case EntryKind::kDirectory:
        Check(::mkdirat(g_root, relative, 0700) == 0, "a directory cannot be made");
        break;
      case EntryKind::kRegular: {
        const int fd = ::openat(g_root, relative, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        Check(fd >= 0 && ::write(fd, "x", 1) == 1, "a file cannot be made");
        ::close(fd);
        break;
      }
      case EntryKind::kFifo:
        Check(::mkfifoat(g_root, relative, 0600) == 0, "a FIFO cannot be made");
        break;
      case EntryKind::kDevice:
        Check(::mknodat(g_root, relative, S_IFCHR | 0600, makedev(1, 3)) == 0,
              "a device cannot be made");
        break;
      case EntryKind::kSymbolicLink:
        Check(::symlinkat(files.LinkTarget(whole).c_str(), g_root, relative) == 0,
              "a link cannot be made");
        break;
      default:
        Check(false, "an entry of no kind the tree makes");
    }
    Check(::fchownat(g_root, relative, info.owner, info.group, AT_SYMLINK_NOFOLLOW) == 0,
          "an entry cannot be given its owner");
    if (info.kind != EntryKind::kSymbolicLink) {
      Check(::fchmodat(g_root, relative, info.mode, 0) == 0, "an entry cannot be given its mode");
    }
    g_on_disk[key] = DiskIdentity(relative);
    if (info.kind == EntryKind::kDirectory) Materialize(files, whole);
  }
}

// The second names of files, once every file has its first.
void LinkSecondNames(const MemoryFileSystem& files, const std::string& path,
                     std::map<std::pair<uint64_t, uint64_t>, std::string>* first) {
  for (const std::string& name : files.Entries(path)) {
    const std::string whole = (path == "/" ? "" : path) + "/" + name;
    const EntryInfo info = files.Info(whole);
    if (info.kind == EntryKind::kDirectory) {
      LinkSecondNames(files, whole, first);
      continue;
    }
    const auto key = std::make_pair(info.identity.device, info.identity.index);
    const auto [at, made] = first->emplace(key, whole);
    if (made) continue;
    Check(::linkat(g_root, at->second.c_str() + 1, g_root, whole.c_str() + 1, 0) == 0,
          "a hard link cannot be made");
  }
}

// The in-memory host with the names of users and groups that the real host
// gives in the changed root, which holds no user database: the reasons of both
// hosts then name an owner alike.
class NamedAsOnDisk final : public FileSystem {
 public:
  NamedAsOnDisk(const MemoryFileSystem& memory, const FileSystem& disk)
      : memory_(memory), disk_(disk) {}
  HostStatus OpenDirectory(const std::string& path,
                           std::unique_ptr<Directory>* directory) const override {
    return memory_.OpenDirectory(path, directory);
  }
  std::optional<uint32_t> user() const override { return memory_.user(); }
  std::string UserName(uint32_t user) const override { return disk_.UserName(user); }
  std::string GroupName(uint32_t group) const override { return disk_.GroupName(group); }

 private:
  const MemoryFileSystem& memory_;
  const FileSystem& disk_;
};

// What a resolution says, with identities given as the disk's, and what the
// host then says of its final entry: whether it opens for reading, whether it
// may be written.
struct Resolved {
  int error = 0;
  std::string reason;
  std::string path;
  std::string name;
  EntryInfo entry;
  std::vector<DirectoryEntry> entries;
  std::string final_path;
  int unfollowed = 0;
  std::string unfollowed_reason;
  int unsafe = 0;
  std::string unsafe_reason;
  int opened = -1;
  int writable = -1;
  bool operator==(const Resolved&) const = default;
};

Resolved ResolveOn(const FileSystem& files, std::string_view path, bool in_memory) {
  const auto disk = [&](FileIdentity identity) {
    if (!in_memory) return identity;
    const auto it = g_on_disk.find({identity.device, identity.index});
    Check(it != g_on_disk.end(), "an entry in memory that is not on disk");
    return it->second;
  };
  Resolved resolved;
  Resolution resolution;
  const HostStatus status = PosixPathRules(files).Resolve(path, &resolution);
  resolved.error = status.error;
  resolved.reason = status.reason;
  resolved.path = resolution.host_path;
  resolved.unfollowed = resolution.unfollowed.error;
  resolved.unfollowed_reason = resolution.unfollowed.reason;
  resolved.unsafe = resolution.unsafe.error;
  resolved.unsafe_reason = resolution.unsafe.reason;
  for (DirectoryEntry entry : resolution.entries) {
    entry.directory = disk(entry.directory);
    resolved.entries.push_back(std::move(entry));
  }
  if (!status.ok()) return resolved;
  resolved.name = resolution.name;
  resolved.final_path = resolution.final_path;
  resolved.entry = resolution.entry;
  if (resolved.entry.kind != EntryKind::kMissing) {
    resolved.entry.identity = disk(resolved.entry.identity);
  }
  // A directory's count of links is its subdirectories' on disk, not the tree's.
  if (resolved.entry.kind == EntryKind::kDirectory) resolved.entry.links = 0;
  resolved.entry.mount = 0;
  // What the run asks of an entry that is there and no directory.
  if (resolved.entry.kind != EntryKind::kMissing && resolved.entry.kind != EntryKind::kDirectory) {
    std::unique_ptr<ReadableFile> file;
    resolved.opened = resolution.directory->OpenForReading(resolution.name, &file).error;
    resolved.writable = resolution.directory->TestWritable(resolution.name).error;
  }
  return resolved;
}

std::string Describe(const Resolved& r) {
  std::string text = std::to_string(r.error) + " \"" + r.path + "\" (" + r.reason + ")";
  if (r.error != 0) return text;
  text += ", entry \"" + r.name + "\" kind " + std::to_string(static_cast<int>(r.entry.kind)) +
          " owner " + std::to_string(r.entry.owner) + " mode " + std::to_string(r.entry.mode) +
          " links " + std::to_string(r.entry.links) + ", " + std::to_string(r.entries.size()) +
          " entries, final " + r.final_path + ", unfollowed " + std::to_string(r.unfollowed) +
          " (" + r.unfollowed_reason + "), unsafe " + std::to_string(r.unsafe) + " (" +
          r.unsafe_reason + "), opened " + std::to_string(r.opened) + ", writable " +
          std::to_string(r.writable);
  return text;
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
  // The process is root, of the system or of its namespace: a run of root's.
  MemoryFileSystem memory(working_directory);
  memory.SetProcessUser(0, 0);
  for (const std::string& directory : {std::string("/bbs"), std::string("/BBS/txt")}) {
    if (memory.Exists(directory)) memory.SetOwner(directory, 0, 0);
  }
  if (memory.Exists("/BBS")) memory.SetOwner("/BBS", 0, 0);
  TreeOptions options;
  options.on_disk = true;
  options.owners = g_real_root ? std::vector<uint32_t>{0, 2000} : std::vector<uint32_t>{};
  options.devices = g_real_root;
  AddTree(in, memory, options);

  EmptyDirectory(g_root);
  g_on_disk.clear();
  g_on_disk[{memory.Info("/").identity.device, memory.Info("/").identity.index}] = DiskIdentity("");
  Materialize(memory, "/");
  std::map<std::pair<uint64_t, uint64_t>, std::string> first_names;
  LinkSecondNames(memory, "/", &first_names);
  const std::unique_ptr<FileSystem> disk = NewHostFileSystem(working_directory);
  const NamedAsOnDisk named(memory, *disk);

  for (size_t count = 1 + in.Below(6); count > 0; --count) {
    const std::string path = SomePath(in);
    g_context = "path \"" + path.substr(0, path.find('\0')) + "\" in " + working_directory;
    const Resolved on_memory = ResolveOn(named, path, /*in_memory=*/true);
    const Resolved on_disk = ResolveOn(*disk, path, /*in_memory=*/false);
    g_context += ":\n in memory " + Describe(on_memory) + "\n on disk   " + Describe(on_disk);
    Check(on_memory.error == on_disk.error, "the hosts give another error number");
    Check(on_memory.path == on_disk.path, "the hosts resolve the path to another host path");
    Check(on_memory.reason == on_disk.reason, "the hosts give another reason");
    Check(on_memory.entries == on_disk.entries, "the hosts pass through other entries");
    Check(on_memory.entry.kind == on_disk.entry.kind, "the hosts find another kind of entry");
    Check(on_memory.entry == on_disk.entry, "the hosts find another entry, owner or mode");
    Check(on_memory.unfollowed == on_disk.unfollowed &&
              on_memory.unfollowed_reason == on_disk.unfollowed_reason,
          "the hosts follow another link");
    Check(on_memory.unsafe == on_disk.unsafe && on_memory.unsafe_reason == on_disk.unsafe_reason,
          "the hosts find another directory unsafe");
    Check(on_memory.opened == on_disk.opened, "the hosts open the entry otherwise");
    Check(on_memory.writable == on_disk.writable, "the hosts judge writing the entry otherwise");
    Check(on_memory == on_disk, "the hosts resolve otherwise");
  }
  return 0;
}
