// The Windows host's files in a temporary directory: sharing with a running
// board, identity from the handle, error numbers, devices and code page 437 names.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>

#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/user_break.h"
#include "tests/support/run_fixture.h"

namespace callerscope {
namespace {

class WindowsHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeDirectory(dir_ / "Bbs");
    WriteFileBytes(users_, std::string(2032, 'u'));
  }
  // A handle of another program on `path`, sharing as `share` says.
  HANDLE Hold(const std::string& path, DWORD access, DWORD share) {
    const HANDLE handle = CreateFileA(path.c_str(), access, share, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(handle, INVALID_HANDLE_VALUE) << path;
    return handle;
  }

  // The directory at `path`, held open.
  std::unique_ptr<Directory> Dir(const std::string& path) {
    std::unique_ptr<Directory> directory;
    const HostStatus status = files_->OpenDirectory(path, &directory);
    EXPECT_TRUE(status.ok()) << path << ": " << status.reason;
    return directory;
  }
  HostStatus OpenForReading(const std::string& directory, const std::string& name,
                            std::unique_ptr<ReadableFile>* file) {
    std::unique_ptr<Directory> held;
    if (HostStatus status = files_->OpenDirectory(directory, &held); !status.ok()) return status;
    return held->OpenForReading(name, file);
  }

  TempDir dir_;
  const std::string users_ = dir_ / "Bbs/USERS.BBS";
  std::unique_ptr<FileSystem> files_ = NewHostFileSystem(dir_.path());
};

TEST_F(WindowsHostTest, UserFileIsReadWhileTheBoardWritesAndRenamesIt) {
  const HANDLE board = Hold(users_, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
  std::unique_ptr<ReadableFile> file;
  ASSERT_TRUE(OpenForReading("Bbs", "USERS.BBS", &file).ok());
  // The board writes record 2 while the run has the file open; a positioned read
  // sees it.
  DWORD written = 0;
  ASSERT_TRUE(SetFilePointer(board, 1016, nullptr, FILE_BEGIN) == 1016);
  ASSERT_TRUE(WriteFile(board, "NEW", 3, &written, nullptr));
  uint8_t bytes[3];
  size_t got = 0;
  ASSERT_TRUE(file->ReadAt(1016, bytes, &got).ok());
  EXPECT_EQ(std::string(bytes, bytes + got), "NEW");
  ASSERT_TRUE(file->ReadAt(2032, bytes, &got).ok());
  EXPECT_EQ(got, 0u);  // the end of the file is no error
  // A new writer, and a rename, are not kept out by the run's handle.
  const HANDLE second = Hold(users_, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
  CloseHandle(second);
  CloseHandle(board);
  EXPECT_TRUE(MoveFileA(users_.c_str(), (dir_ / "Bbs/USERS.OLD").c_str()));
  EXPECT_TRUE(file->Close().ok());
}

// A list locked for writing in place keeps every other writer out, another
// run's too, and lets readers in.
TEST_F(WindowsHostTest, AFileLockedForWritingSharesReadingOnly) {
  WriteFileBytes(dir_ / "LIST.TXT", "");
  std::unique_ptr<WritableFile> list;
  ASSERT_TRUE(Dir("")->OpenForWriting("LIST.TXT", &list).ok());
  ASSERT_TRUE(list->Lock().ok());
  const std::string path = dir_ / "LIST.TXT";
  const HANDLE reader = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(reader, INVALID_HANDLE_VALUE);
  CloseHandle(reader);
  const HANDLE writer = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
  std::unique_ptr<WritableFile> second;
  const HostStatus status = Dir("")->OpenForWriting("LIST.TXT", &second);
  EXPECT_EQ(status.error, kErrorAccess);
  EXPECT_NE(status.reason.find("in use by another program"), std::string::npos) << status.reason;
  EXPECT_TRUE(list->Close().ok());
}

TEST_F(WindowsHostTest, FileHeldExclusivelyIsRefusedWith5AsInUse) {
  const HANDLE holder = Hold(users_, GENERIC_READ | GENERIC_WRITE, 0);
  std::unique_ptr<ReadableFile> file;
  const HostStatus status = OpenForReading("Bbs", "USERS.BBS", &file);
  EXPECT_EQ(status.error, kErrorAccess);
  EXPECT_NE(status.reason.find("in use"), std::string::npos) << status.reason;
  // Its identity is still known: a list cannot replace it while it is held.
  EntryInfo info;
  EXPECT_TRUE(Dir("Bbs")->Look("USERS.BBS", &info).ok());
  EXPECT_EQ(info.kind, EntryKind::kRegular);
  EXPECT_NE(info.identity, FileIdentity{});
  CloseHandle(holder);
}

TEST_F(WindowsHostTest, ReadOnlyUserFileIsRead) {
  ASSERT_TRUE(SetFileAttributesA(users_.c_str(), FILE_ATTRIBUTE_READONLY));
  std::unique_ptr<ReadableFile> file;
  EXPECT_TRUE(OpenForReading("Bbs", "USERS.BBS", &file).ok());
  EXPECT_EQ(file->size(), 2032u);
  file.reset();
  SetFileAttributesA(users_.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(WindowsHostTest, IdentityIsTheVolumeAndFileIndexOfTheHandle) {
  WriteFileBytes(dir_ / "Bbs/OTHER.BBS", "x");
  EntryInfo a, b, other, missing;
  ASSERT_TRUE(Dir("Bbs")->Look("USERS.BBS", &a).ok());
  ASSERT_TRUE(Dir(dir_.path() + "\\bbs\\.")->Look("users.bbs", &b).ok());
  ASSERT_TRUE(Dir("Bbs")->Look("OTHER.BBS", &other).ok());
  EXPECT_EQ(a.identity, b.identity);
  EXPECT_NE(a.identity, other.identity);
  EXPECT_NE(a.identity.index, 0u);
  std::unique_ptr<ReadableFile> file;
  ASSERT_TRUE(OpenForReading("bbs", "Users.Bbs", &file).ok());
  EXPECT_EQ(file->identity(), a.identity);
  std::unique_ptr<WritableFile> writer;
  ASSERT_TRUE(Dir("BBS")->OpenForWriting("users.bbs", &writer).ok());
  EXPECT_EQ(writer->identity(), a.identity);
  EXPECT_TRUE(Dir("Bbs")->Look("NONE.BBS", &missing).ok());
  EXPECT_EQ(missing.kind, EntryKind::kMissing);
}

TEST_F(WindowsHostTest, RefusalsMapToDosErrorNumbers) {
  MakeDirectory(dir_ / "Bbs/DIR.BBS");
  struct Case {
    const char* path;
    int number;
  } cases[] = {
      {"Bbs/MISSING.BBS", kErrorNoFile},   {"nodir/USERS.BBS", kErrorNoPath},
      {"Q:\\no\\USERS.BBS", kErrorNoPath},                         // a drive that does not exist
      {"Bbs/DIR.BBS", kErrorAccess},       {"NUL", kErrorAccess},  // a device is no user file
  };
  const std::unique_ptr<PathRules> rules = NewHostPathRules(*files_);
  for (const Case& c : cases) {
    std::unique_ptr<ReadableFile> file;
    Resolution resolution;
    HostStatus status = rules->Resolve(c.path, &resolution);
    if (status.ok()) status = resolution.directory->OpenForReading(resolution.name, &file);
    EXPECT_EQ(status.error, c.number) << c.path << ": " << status.reason;
    EXPECT_FALSE(status.reason.empty()) << c.path;
  }
}

TEST_F(WindowsHostTest, NulTakesAListAndDiscardsIt) {
  std::unique_ptr<WritableFile> a, b;
  ASSERT_TRUE(Dir("")->OpenForWriting("NUL", &a).ok());
  ASSERT_TRUE(Dir("Bbs")->OpenForWriting("nul", &b).ok());
  EXPECT_EQ(a->info().kind, EntryKind::kDevice);
  EXPECT_TRUE(a->Truncate().ok());
  size_t written = 0;
  EXPECT_TRUE(a->Write("card\r\n", &written).ok());
  EXPECT_EQ(written, 6u);
  EXPECT_TRUE(a->Close().ok());
  EXPECT_NE(b->identity(), FileIdentity{});
}

// Names are code page 437 bytes: byte 0x84 is U+00E4, whatever the system's code pages.
TEST_F(WindowsHostTest, NamesAreCodePage437) {
  std::unique_ptr<NewFile> file;
  ASSERT_TRUE(Dir("Bbs")->MakeNewFile("M\x84NNER.TXT", &file).ok());
  ASSERT_TRUE(file->Sync().ok());
  ASSERT_TRUE(file->Publish().ok());
  ASSERT_TRUE(file->Close().ok());
  EXPECT_TRUE(
      std::filesystem::exists(std::filesystem::path(dir_.path()) / L"Bbs" / L"M\u00E4NNER.TXT"));
  std::vector<std::string> names;
  ASSERT_TRUE(Dir("Bbs")->Names(&names).ok());
  EXPECT_NE(std::find(names.begin(), names.end(), "M\x84NNER.TXT"), names.end());
}

}  // namespace
}  // namespace callerscope
