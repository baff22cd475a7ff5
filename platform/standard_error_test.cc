#include "platform/standard_error.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "testing/memory_file_system.h"

namespace callerscope {
namespace {

using StreamFault = MemoryFileSystem::StreamFault;

const char* const kTexts[] = {"Callerscope v1.0\n", "Working ...\n\n", "Anna Zorro\nJane Doe\n",
                              "callerscope: the last word\n"};

std::string AllTexts() {
  std::string all;
  for (const char* text : kTexts) all += text;
  return all;
}

// A stream that refuses a write now and then, moving nothing, and takes the
// next: all of the text still arrives, in order. Only a stream that takes
// nothing at all loses it.
TEST(StandardErrorTest, AWriteThatMovesNothingIsAskedAgain) {
  for (uint64_t from = 1; from <= 4; ++from) {
    SCOPED_TRACE("every other write from write " + std::to_string(from));
    MemoryFileSystem files;
    files.SetStandardErrorFault(StreamFault::kEveryOtherMovesNothing, from);
    std::unique_ptr<WritableFile> stream = files.StandardError();
    StandardError standard_error(*stream);
    for (const char* text : kTexts) standard_error.Write(text);
    EXPECT_EQ(files.standard_error_bytes(), AllTexts());
  }
}

// Each text is tried twice, then given up; the next one is tried afresh, so a
// stream that takes again gets the text from then on.
TEST(StandardErrorTest, AStreamThatTakesNothingCostsTwoWritesPerText) {
  for (StreamFault fault : {StreamFault::kMovesNothing, StreamFault::kFails}) {
    MemoryFileSystem files;
    files.SetStandardErrorFault(fault);
    std::unique_ptr<WritableFile> stream = files.StandardError();
    StandardError standard_error(*stream);
    for (const char* text : kTexts) standard_error.Write(text);
    EXPECT_EQ(files.standard_error_bytes(), "");
    EXPECT_EQ(files.standard_error_writes(), 2 * std::size(kTexts));
  }
}

// A write that took nothing within the host's time limit: the stream is given
// up, and no later text is even tried.
TEST(StandardErrorTest, AWriteThatTimesOutEndsAllWriting) {
  MemoryFileSystem files;
  files.SetStandardErrorFault(StreamFault::kTimesOut, 2);
  std::unique_ptr<WritableFile> stream = files.StandardError();
  StandardError standard_error(*stream);
  for (const char* text : kTexts) standard_error.Write(text);
  EXPECT_EQ(files.standard_error_bytes(), kTexts[0]);
  EXPECT_EQ(files.standard_error_writes(), 2u);
}

// Held text reaches the stream only when released, whole and in order, and
// what comes after goes straight through; discarded, nothing ever does.
TEST(StandardErrorTest, HeldTextWaitsForReleaseOrIsDiscarded) {
  for (bool release : {true, false}) {
    MemoryFileSystem files;
    std::unique_ptr<WritableFile> stream = files.StandardError();
    StandardError standard_error(*stream);
    standard_error.Hold();
    EXPECT_TRUE(standard_error.held());
    standard_error.Write(kTexts[0]);
    standard_error.Write(kTexts[1]);
    EXPECT_EQ(files.standard_error_writes(), 0u);
    if (release) {
      standard_error.Release();
    } else {
      standard_error.Discard();
    }
    EXPECT_FALSE(standard_error.held());
    standard_error.Hold();  // too late: it is settled
    standard_error.Write(kTexts[2]);
    EXPECT_EQ(files.standard_error_bytes(),
              release ? std::string(kTexts[0]) + kTexts[1] + kTexts[2] : "");
    if (!release) {
      EXPECT_EQ(files.standard_error_writes(), 0u);
    }
  }
}

// Only a standard error on a regular file can be a file the run reads, and it
// is the file it was opened on.
TEST(StandardErrorTest, KnowsTheFileItIsOn) {
  MemoryFileSystem files;
  files.AddFile("/board/USERS.BBS", "records");
  files.AddFile("/board/other", "");
  std::unique_ptr<Directory> board;
  ASSERT_TRUE(files.OpenDirectory("/board", &board).ok());
  std::unique_ptr<ReadableFile> users, other;
  ASSERT_TRUE(board->OpenForReading("USERS.BBS", &users).ok());
  ASSERT_TRUE(board->OpenForReading("other", &other).ok());

  std::unique_ptr<WritableFile> pipe = files.StandardError();
  EXPECT_FALSE(StandardError(*pipe).is_file());
  EXPECT_FALSE(StandardError(*pipe).IsFile(pipe->identity()));

  std::unique_ptr<WritableFile> on_users = files.StandardErrorOn("/board/USERS.BBS", true);
  StandardError standard_error(*on_users);
  EXPECT_TRUE(standard_error.is_file());
  EXPECT_TRUE(standard_error.IsFile(users->identity()));
  EXPECT_FALSE(standard_error.IsFile(other->identity()));
}

}  // namespace
}  // namespace callerscope
