/*
 * Exercises FileSystem on a real temporary directory, so that name matching, permissions and
 * device errors are the host's own; HostPath is checked as plain string work. Each FileSystemTest
 * starts from one user file and passes paths relative to that directory or absolute. Refusals are
 * thrown as RunError, which Thrown hands back as a value to compare.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/paths.h"
#include "tests/support/run_fixture.h"

namespace callerscope {
namespace {

TEST(HostPathTest, MapsDosPathsToTheHost) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\BBS", "/BBS"},
      {"C:BBS", "BBS"},
      {"C:", ""},
      {"\\", "/"},
      {"c:\\bbs\\users.bbs", "/bbs/users.bbs"},
      {"/home/bbs/", "/home/bbs/"},
      {"TXT\\ALL.TXT", "TXT/ALL.TXT"},
      {"1:x", "1:x"},
  };
  for (const auto& [dos, host] : cases) EXPECT_EQ(HostPath(dos), host) << dos;
}

class FileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeDirectory(dir_ / "Bbs");
    // Two records of 1016 bytes (2 * 1016 = 2032); the size and end-of-file checks depend on this
    // length.
    WriteFileBytes(dir_ / "Bbs/USERS.BBS", std::string(2032, 'u'));
  }
  // Hands the error back so that its fields can be compared. If nothing is thrown, the test is
  // marked failed but goes on with a default RunError; an exception of another type passes
  // through.
  RunError Thrown(auto&& action) {
    try {
      action();
    } catch (const RunError& error) {
      return error;
    }
    ADD_FAILURE() << "no RunError";
    return {};
  }
  TempDir dir_;
  FileSystem files_{dir_.path()};
};

TEST_F(FileSystemTest, MatchesEveryComponentIgnoringCase) {
  EXPECT_TRUE(files_.FileExists("bbs\\users.bbs"));
  EXPECT_TRUE(files_.FileExists(dir_ / "BBS/Users.Bbs"));
  RecordFile file = files_.OpenRecordFile("C:bbs\\users.bbs", 1016, FileId::kUsers);
  EXPECT_EQ(file.size(), 2032u);
}

TEST_F(FileSystemTest, ExactNameWinsThenTheLeastInByteOrder) {
  WriteFileBytes(dir_ / "Bbs/users.bbs", "exact");
  WriteFileBytes(dir_ / "Bbs/Users.bbs", "other");
  // Three entries now match ignoring case. The exact name wins although it is last in byte order,
  // since 'u' sorts after 'U'.
  EXPECT_EQ(files_.ReadConfigFile("bbs/users.bbs"), "exact");
  EXPECT_EQ(files_.ReadConfigFile("bbs/uSERS.BBS"), std::string(2032, 'u'));  // "USERS" < "Users"
}

TEST_F(FileSystemTest, ExistenceTestWantsARegularFile) {
  MakeDirectory(dir_ / "Bbs/userspb.bbs");
  EXPECT_FALSE(files_.FileExists("bbs/userspb.bbs"));
  EXPECT_FALSE(files_.FileExists("bbs/missing.bbs"));
  EXPECT_FALSE(files_.FileExists(""));
}

TEST_F(FileSystemTest, RefusalsMapToDosErrorNumbers) {
  MakeDirectory(dir_ / "Bbs/dir.bbs");
  struct Case {
    const char* path;
    int number;
  } cases[] = {
      {"bbs/missing.bbs", kErrorNoFile},
      {"nodir/users.bbs", kErrorNoPath},
      {"bbs/users.bbs/x", kErrorNoPath},  // a file where a directory is expected
      {"bbs/dir.bbs", kErrorAccess},
  };
  for (const Case& c : cases) {
    RunError error = Thrown([&] { files_.OpenRecordFile(c.path, 711, FileId::kUsersPb); });
    EXPECT_EQ(error.number, c.number) << c.path;
    EXPECT_EQ(error.file, FileId::kUsersPb);
    EXPECT_EQ(error.op, FileOp::kOpen);
  }
  // Creating a list draws the same line: a missing parent is a path error, a directory already
  // holding the name an access error.
  EXPECT_EQ(Thrown([&] { files_.CreateListFile("nodir/LIST.TXT", FileId::kAllLines); }).number,
            kErrorNoPath);
  EXPECT_EQ(Thrown([&] { files_.CreateListFile("bbs/dir.bbs", FileId::kAllLines); }).number,
            kErrorAccess);
}

TEST_F(FileSystemTest, ReadsWholeRecordsOrFailsWith100) {
  RecordFile file = files_.OpenRecordFile("bbs/users.bbs", 1016, FileId::kUsers);
  std::vector<uint8_t> buffer(1016);
  // Records count from 0: record 1 is bytes 1016 to 2031, and record 2 would start at 2032, the
  // end of the file.
  file.ReadRecord(1, buffer);
  EXPECT_EQ(buffer[0], 'u');
  RunError error = Thrown([&] { file.ReadRecord(2, buffer); });
  EXPECT_EQ(ReportText(error), "Runtime error 100 at 0002:0003.");
}

TEST_F(FileSystemTest, ListFileReplacesAFileOfTheSameNameIgnoringCase) {
  MakeDirectory(dir_ / "Txt");
  WriteFileBytes(dir_ / "Txt/AllCards.txt", "old contents");
  auto list = files_.CreateListFile("txt\\ALLCARDS.TXT", FileId::kAllCards);
  list->Write("new", FileId::kAllCards);
  list->Close(FileId::kAllCards);
  EXPECT_EQ(ReadFileBytes(dir_ / "Txt/AllCards.txt"), "new");
  EXPECT_FALSE(PathExists(dir_ / "Txt/ALLCARDS.TXT"));

  auto created = files_.CreateListFile("txt\\NewLines.TXT", FileId::kNewLines);
  created->Close(FileId::kNewLines);
  EXPECT_TRUE(PathExists(dir_ / "Txt/NewLines.TXT"));
}

TEST_F(FileSystemTest, FullDiskFailsWith101AtWriteFlushAndClose) {
  {
    // /dev/full opens normally but refuses writes for lack of space, so each block shows which
    // call first sends the buffered bytes out.
    auto list = files_.CreateListFile("/dev/full", FileId::kNewCards);
    list->Write("small", FileId::kNewCards);  // only buffered
    EXPECT_EQ(ReportText(Thrown([&] { list->Close(FileId::kNewCards); })),
              "Runtime error 101 at 0005:0005.");
  }
  {
    auto list = files_.CreateListFile("/dev/full", FileId::kAllLines);
    list->Write("x", FileId::kAllLines);
    EXPECT_EQ(ReportText(Thrown([&] { list->Flush(FileId::kAllLines); })),
              "Runtime error 101 at 0006:0004.");
  }
  {
    auto list = files_.CreateListFile("/dev/full", FileId::kAllCards);
    // These 131072 bytes are more than the list buffers, so Write itself must go to the device.
    const std::string big(1 << 17, 'x');
    EXPECT_EQ(ReportText(Thrown([&] { list->Write(big, FileId::kAllCards); })),
              "Runtime error 101 at 0004:0004.");
  }
}

TEST_F(FileSystemTest, UserFilesAreOpenedReadOnly) {
  // Without write permission, an open that asked for it would be refused to an ordinary user; root
  // is not held to these bits.
  chmod((dir_ / "Bbs/USERS.BBS").c_str(), 0444);
  EXPECT_TRUE(files_.FileExists("bbs/users.bbs"));
  RecordFile file = files_.OpenRecordFile("bbs/users.bbs", 1016, FileId::kUsers);
  EXPECT_TRUE(file.is_open());
  file.Close();
}

}  // namespace
}  // namespace callerscope
