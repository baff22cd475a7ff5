// An in-memory file system for tests and fuzzers, with the switches that make a
// host fault one line: every file operation is counted and logged, and the K-th
// one (of any kind, or of one kind) can be made to fail with a chosen error or to
// transfer only part of its bytes. Every open is recorded with its mode, so that
// a test can tell that a file was never opened for writing.
//
// Paths are POSIX-like: "/" separates, a relative path counts from the working
// directory, names are matched exactly, and a name of more than 255 bytes or a
// path of 4096 bytes or more is too long, as Linux has it.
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
  kLookup,
  kReadDirectory,
  kIdentify,
  kOpenForReading,
  kOpenForWriting,
  kRead,
  kWrite,
  kLock,
  kTruncate,
  kClose,
};
const char* HostOpName(HostOp op);

enum class OpenMode { kIdentify, kRead, kWrite };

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
  void AddDevice(std::string_view path);  // neither a file nor a directory: a FIFO, a device
  void Remove(std::string_view path);
  // Moves the entry `from` over `to`, as a rename does: a file open at `to` stays
  // open on its old contents, and `to` now names the file that was `from`.
  void Rename(std::string_view from, std::string_view to);
  // The file or directory at `path` may not be written: a file is not opened for
  // writing, nothing is created in a directory (5, "Permission denied").
  void SetReadOnly(std::string_view path);
  // Another program holds a lock on the file at `path`, for good.
  void HoldLock(std::string_view path);
  // The size a file open for reading reports, whatever it holds.
  void SetReportedSize(std::string_view path, uint64_t size);
  // Runs `action` right before the `at`-th operation (counted from 1, of any kind).
  void BeforeOperation(uint64_t at, std::function<void()> action);
  bool Exists(std::string_view path) const;
  std::string Contents(std::string_view path) const;
  std::vector<std::string> Files() const;  // every regular file, whole paths, sorted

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
  enum class StreamFault {
    kNone,
    kMovesNothing,  // a write succeeds and moves no byte, as a stalled device
    kFails,         // a write fails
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

  HostStatus Lookup(const std::string& path, EntryKind* kind) const override;
  HostStatus ReadDirectory(const std::string& path, std::vector<std::string>* names) const override;
  HostStatus Identify(const std::string& path,
                      std::optional<FileIdentity>* identity) const override;
  HostStatus TestWritable(const std::string& path) const override;  // neither counted nor faulted
  HostStatus OpenForReading(const std::string& path, std::unique_ptr<ReadableFile>* file) override;
  HostStatus OpenForWriting(const std::string& path, std::unique_ptr<WritableFile>* file) override;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace callerscope
