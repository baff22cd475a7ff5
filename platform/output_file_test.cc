#include "platform/output_file.h"

#include <gtest/gtest.h>

#include <memory>

#include "testing/memory_file_system.h"

namespace callerscope {
namespace {

// A write that stops part-way: the bytes that reached the file are not written again.
TEST(OutputFileTest, TornWriteIsNotRepeated) {
  for (Fault::Effect effect : {Fault::Effect::kPartialThenFail, Fault::Effect::kFail}) {
    MemoryFileSystem files;
    files.AddFile("/list", "");
    std::unique_ptr<Directory> root;
    std::unique_ptr<WritableFile> file;
    ASSERT_TRUE(files.OpenDirectory("/", &root).ok());
    ASSERT_TRUE(root->OpenForWriting("list", &file).ok());
    OutputFile list(std::move(file), "/list");
    files.InjectFault({.at = 1, .only = HostOp::kWrite, .effect = effect});
    EXPECT_TRUE(list.Write("0123456789").ok());
    EXPECT_EQ(list.Flush().error, kErrorWrite);
    EXPECT_TRUE(list.Write("abc").ok());
    EXPECT_TRUE(list.Close().ok());
    EXPECT_EQ(files.Contents("/list"), "0123456789abc");
  }
}

// The standard output is borrowed: closing a list on it leaves it open for the report.
TEST(OutputFileTest, ClosingABorrowedFileLeavesItOpen) {
  MemoryFileSystem files;
  std::unique_ptr<WritableFile> standard_output = files.StandardOutput();
  {
    OutputFile list(*standard_output, "");
    EXPECT_TRUE(list.Write("list\r\n").ok());
    EXPECT_TRUE(list.Close().ok());
  }
  OutputFile report(*standard_output, "");
  EXPECT_TRUE(report.Write("report\r\n").ok());
  EXPECT_TRUE(report.Close().ok());
  EXPECT_EQ(files.standard_output_bytes(), "list\r\nreport\r\n");
}

}  // namespace
}  // namespace callerscope
