// An in-memory file system for tests and fuzzers, with the switches that make a
// host fault one line: every file operation is counted and logged, and the K-th
// one (of any kind, or of one kind) can be made to fail with a chosen error or to
// transfer only part of its bytes. Every open is recorded with its mode, so that
// a test can tell that a file was never opened for writing.
//
// It is a tree of directories, as the POSIX host is: entries are reached from
// directory handles by name, a directory handle stays on its directory when the
// directory is renamed or replaced, symbolic links are entries of their own that
// no call follows, a file may have several names (hard links), and every entry
// has an owner, a group and a mode that bind the process's user as POSIX modes
// do (root is bound by none). A new file has no name until it is published,
// unless SetNewFilesNamed asks for the temporary name of a host without unnamed
// files. The process's user is 1000 (group 1000), its umask 022, and every entry
// the set-up verbs make is its own: directories 0755, files 0644. A name of more
// than 255 bytes is too long to look up (5), as on Linux.
//
// Set-up paths are POSIX-like: "/" separates, a relative path counts from the
// working directory, names are matched exactly and no link is followed.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace callerscope {

enum class HostOp {
  kLookup,         // Directory::Look
  kReadDirectory,  // Directory::Names
  kOpenDirectory,  // FileSystem::OpenDirectory, Directory::OpenDirectory
  kReadLink,
  kOpenForReading,
  kOpenForWriting,
  kNewFile,  // Directory::MakeNewFile
  kRead,
  kWrite,
  kLock,
  kTruncate,
  kSync,     // NewFile::Sync
  kLink,     // NewFile::Publish: an unnamed file linked to a temporary name
  kPublish,  // NewFile::Publish: the rename over the file's name
  kRemove,   // a temporary name removed, after a refused rename or unpublished at its close
  kClose,
};
const char* HostOpName(HostOp op);

enum class OpenMode { kIdentify, kRead, kWrite, kNew };

struct Fault {
  enum class Effect {
    kFail,             // nothing is transferred; the call fails
    kPartial,          // half of the bytes are transferred; the call succeeds
    kPartialThenFail,  // half of the bytes are transferred, then the call fails
    // The call blocks until the user breaks (a hung mount): the break is raised
    // (TakeBreak), and the call returns 255 as the host does for a break.
    kBlockUntilBreak,
  };
  uint64_t at = 0;                            // the K-th operation counted (from 1); 0: no fault
  std::optional<HostOp> only = std::nullopt;  // count only operations of this kind
  Effect effect = Effect::kFail;
  int error = 5;  // the DOS number the host's refusal maps to
  std::string reason = "injected fault";
  bool sticky = false;                           // every counted operation from the K-th on fails
  std::optional<std::string> on = std::nullopt;  // count only operations on this whole path
};

class MemoryFileSystem final : public FileSystem {
 public:
  struct Operation {
    HostOp op;
    std::string path;  // the whole path, from the root; "-" for the standard output
    size_t bytes = 0;  // what a read or a write moved
  };
  struct Open {
    std::string path;
    OpenMode mode;
  };
  // A read-ahead hint (ReadableFile::WillRead): recorded, not counted, never failed.
  struct ReadHint {
    std::string path;
    uint64_t offset = 0;
    uint64_t length = 0;
    size_t after = 0;  // how many operations came before it
  };

  explicit MemoryFileSystem(std::string working_directory = "/");
  ~MemoryFileSystem() override;

  // Set-up and inspection; none of these is counted. Parents are created as needed.
  void AddDirectory(std::string_view path);
  void AddFile(std::string_view path, std::string_view bytes);
  void AddDevice(std::string_view path);  // a device: it takes every write and keeps none
  void AddFifo(std::string_view path);    // a FIFO with a reader that takes every write
  void AddSymbolicLink(std::string_view path, std::string_view target);
  void AddHardLink(std::string_view existing, std::string_view path);  // one file, two names
  void Remove(std::string_view path);
  // Moves the entry `from` over `to`, as a rename does: a file open at `to` stays
  // open on its old contents, and `to` now names the entry that was `from`.
  void Rename(std::string_view from, std::string_view to);
  // The file or directory at `path` may not be written: its write permission is
  // taken away (5, "Permission denied" for any user but root).
  void SetReadOnly(std::string_view path);
  void SetOwner(std::string_view path, uint32_t user, uint32_t group);
  void SetMode(std::string_view path, uint32_t mode);
  void SetAccessControl(std::string_view path, std::string acl);  // the file's POSIX ACL
  // The process's effective user and group, and the umask its new files are made with.
  void SetProcessUser(uint32_t user, uint32_t group);
  void SetUmask(uint32_t umask);
  // New files made under a temporary name from the start (mode 0600), as on a
  // host without unnamed files.
  void SetNewFilesNamed(bool named);
  // Another program holds a lock on the file at `path`, for good.
  void HoldLock(std::string_view path);
  // The size a file open for reading reports, whatever it holds.
  void SetReportedSize(std::string_view path, uint64_t size);
  // Runs `action` right before the `at`-th operation (counted from 1, of any kind).
  void BeforeOperation(uint64_t at, std::function<void()> action);
  bool Exists(std::string_view path) const;
  std::string Contents(std::string_view path) const;
  std::vector<std::string> Files() const;  // every regular file, whole paths, sorted
  // Every name in the directory at `path`, sorted.
  std::vector<std::string> Entries(std::string_view path) const;
  // What the entry at `path` is (kMissing when there is none), and a file's ACL.
  EntryInfo Info(std::string_view path) const;
  std::string AccessControl(std::string_view path) const;
  std::string LinkTarget(std::string_view path) const;

  // A standard output whose bytes go to standard_output_bytes(); its operations are
  // counted like every other.
  std::unique_ptr<WritableFile> StandardOutput();
  const std::string& standard_output_bytes() const;
  // A standard output opened on the file at `path`, writing from its start, as
  // `1<>path` gives it; its operations are logged under "-".
  std::unique_ptr<WritableFile> StandardOutputOn(std::string_view path);
  // A standard error whose bytes go to standard_error_bytes(); not counted, and
  // faulted only by SetStandardErrorFault.
  std::unique_ptr<WritableFile> StandardError();
  const std::string& standard_error_bytes() const;
  // A standard error opened on the file at `path`, as `2>>path` (`append`) or
  // `2<>path` give it; its operations are logged under "2".
  std::unique_ptr<WritableFile> StandardErrorOn(std::string_view path, bool append);
  enum class StreamFault {
    kNone,
    kMovesNothing,            // a write succeeds and moves no byte, as a stalled device
    kEveryOtherMovesNothing,  // ... the first write and every other one after it
    kFails,                   // a write fails
    kTimesOut,                // a write takes nothing within the host's time limit
  };
  // From its `from`-th write on (counted from 1), every write to the standard
  // error meets `fault`, up to a thousand in a row: a run that spins on it ends.
  void SetStandardErrorFault(StreamFault fault, uint64_t from = 1);
  uint64_t standard_error_writes() const;  // every write asked for, faulted or not

  // True once after a kBlockUntilBreak fault raised the user's break: what the
  // console of a run on this host asks after every write.
  bool TakeBreak();

  void InjectFault(Fault fault);
  uint64_t operation_count() const;
  const std::vector<Operation>& operations() const;
  const std::vector<Open>& opens() const;
  const std::vector<ReadHint>& read_hints() const;
  // The operation the fault hit first, once it has.
  std::optional<Operation> faulted() const;

  HostStatus OpenDirectory(const std::string& path,
                           std::unique_ptr<Directory>* directory) const override;
  std::optional<uint32_t> user() const override;
  std::string UserName(uint32_t user) const override;
  std::string GroupName(uint32_t group) const override;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace callerscope
