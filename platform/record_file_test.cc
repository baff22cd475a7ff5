#include "platform/record_file.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testing/memory_file_system.h"

namespace callerscope {
namespace {

// Reads of whole records of four bytes from a file of three, "AAAABBBBCCCC": the
// bytes a read brings, how many host reads it makes and what each transfers (a
// record is never read twice), how it fails, and that a read the user's break
// ends is a break, not error 100.
TEST(RecordFileTest, ReadsWholeRecordsOrSaysWhyNot) {
  using E = Fault::Effect;
  struct Case {
    const char* what;
    uint64_t first;
    size_t count;
    std::optional<E> fault;  // on the first host read
    int error;
    std::string bytes;                // what the buffer holds when it succeeds
    std::vector<size_t> reads;        // the bytes each host read transferred
    std::optional<uint64_t> ends_at;  // where a short read found the end
    std::string reason;
    bool interrupted = false;
  };
  const std::string kEnd = "the file ends at byte 12";
  const std::string kFailed = "Input/output error";
  const Case cases[] = {
      {"two records at once", 1, 2, {}, 0, "BBBBCCCC", {8}, {}, ""},
      {"the first host read brings half", 0, 2, E::kPartial, 0, "AAAABBBB", {4, 4}, {}, ""},
      {"half, then the host fails", 0, 2, E::kPartialThenFail, kErrorRead, "", {4}, {}, kFailed},
      {"the host fails", 0, 1, E::kFail, kErrorRead, "", {0}, {}, kFailed},
      {"nothing past the end", 3, 1, {}, kErrorRead, "", {0}, 12, kEnd},
      {"the end mid-read", 2, 2, {}, kErrorRead, "", {4, 0}, 12, kEnd},
      {"half, then the end", 2, 2, E::kPartial, kErrorRead, "", {2, 2, 0}, 12, kEnd},
      {"a break", 0, 2, E::kBlockUntilBreak, 0, "", {0}, {}, "interrupted by Ctrl-C", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem files;
    files.AddFile("/USERS.BBS", "AAAABBBBCCCC");
    std::unique_ptr<Directory> root;
    std::unique_ptr<ReadableFile> opened;
    ASSERT_TRUE(files.OpenDirectory("/", &root).ok());
    ASSERT_TRUE(root->OpenForReading("USERS.BBS", &opened).ok());
    RecordFile file(std::move(opened), 4, "/USERS.BBS");
    if (c.fault) {
      files.InjectFault({.at = 1, .only = HostOp::kRead, .effect = *c.fault, .reason = kFailed});
    }
    const size_t before = files.operations().size();
    std::vector<uint8_t> buffer(c.count * 4);
    std::optional<uint64_t> ends_at;
    const HostStatus status = file.ReadRecords(c.first, c.count, buffer, &ends_at);

    EXPECT_EQ(status.error, c.error);
    EXPECT_EQ(status.interrupted, c.interrupted);
    EXPECT_EQ(status.reason, c.reason);
    EXPECT_EQ(ends_at, c.ends_at);
    if (status.ok()) {
      EXPECT_EQ(std::string(buffer.begin(), buffer.end()), c.bytes);
    }
    std::vector<size_t> reads;
    for (size_t i = before; i < files.operations().size(); ++i) {
      if (files.operations()[i].op == HostOp::kRead) reads.push_back(files.operations()[i].bytes);
    }
    EXPECT_EQ(reads, c.reads);
  }
}

}  // namespace
}  // namespace callerscope
