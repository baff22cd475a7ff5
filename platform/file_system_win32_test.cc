// The Windows host's files in a temporary directory: sharing with a running
// board, identity from the handle, error numbers, devices and code page 437 names.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>

#include "platform/file_system.h"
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

  TempDir dir_;
  const std::string users_ = dir_ / "Bbs/USERS.BBS";
  std::unique_ptr<FileSystem> files_ = NewHostFileSystem(dir_.path());
};

TEST_F(WindowsHostTest, UserFileIsReadWhileTheBoardWritesAndRenamesIt) {
  const HANDLE board = Hold(users_, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
  std::unique_ptr<ReadableFile> file;
  ASSERT_TRUE(files_->OpenForReading("Bbs/USERS.BBS", &file).ok());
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

// A list open for writing keeps every other writer out, another run's too, and
// lets readers in.
TEST_F(WindowsHostTest, AFileOpenForWritingSharesReadingOnly) {
  std::unique_ptr<WritableFile> list;
  ASSERT_TRUE(files_->OpenForWriting("LIST.TXT", &list).ok());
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
  const HostStatus status = files_->OpenForWriting("LIST.TXT", &second);
  EXPECT_EQ(status.error, kErrorAccess);
  EXPECT_NE(status.reason.find("in use by another program"), std::string::npos) << status.reason;
  EXPECT_TRUE(list->Close().ok());
}

TEST_F(WindowsHostTest, FileHeldExclusivelyIsRefusedWith5AsInUse) {
  const HANDLE holder = Hold(users_, GENERIC_READ | GENERIC_WRITE, 0);
  std::unique_ptr<ReadableFile> file;
  const HostStatus status = files_->OpenForReading("Bbs/USERS.BBS", &file);
  EXPECT_EQ(status.error, kErrorAccess);
  EXPECT_NE(status.reason.find("in use"), std::string::npos) << status.reason;
  // Its identity is still known: a list cannot replace it while it is held.
  std::optional<FileIdentity> identity;
  EXPECT_TRUE(files_->Identify("Bbs/USERS.BBS", &identity).ok());
  EXPECT_TRUE(identity.has_value());
  CloseHandle(holder);
}

TEST_F(WindowsHostTest, ReadOnlyUserFileIsRead) {
  ASSERT_TRUE(SetFileAttributesA(users_.c_str(), FILE_ATTRIBUTE_READONLY));
  std::unique_ptr<ReadableFile> file;
  EXPECT_TRUE(files_->OpenForReading("Bbs/USERS.BBS", &file).ok());
  EXPECT_EQ(file->size(), 2032u);
  file.reset();
  SetFileAttributesA(users_.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(WindowsHostTest, IdentityIsTheVolumeAndFileIndexOfTheHandle) {
  WriteFileBytes(dir_ / "Bbs/OTHER.BBS", "x");
  std::optional<FileIdentity> a, b, other, missing = FileIdentity{};
  ASSERT_TRUE(files_->Identify("Bbs/USERS.BBS", &a).ok());
  ASSERT_TRUE(files_->Identify(dir_.path() + "\\bbs\\.\\users.bbs", &b).ok());
  ASSERT_TRUE(files_->Identify("Bbs/OTHER.BBS", &other).ok());
  ASSERT_TRUE(a && b && other);
  EXPECT_EQ(*a, *b);
  EXPECT_NE(*a, *other);
  EXPECT_NE(a->index, 0u);
  std::unique_ptr<ReadableFile> file;
  ASSERT_TRUE(files_->OpenForReading("bbs\\Users.Bbs", &file).ok());
  EXPECT_EQ(file->identity(), *a);
  std::unique_ptr<WritableFile> writer;
  ASSERT_TRUE(files_->OpenForWriting("BBS/users.bbs", &writer).ok());
  EXPECT_EQ(writer->identity(), *a);
  EXPECT_TRUE(files_->Identify("Bbs/NONE.BBS", &missing).ok());
  EXPECT_FALSE(missing.has_value());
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
  for (const Case& c : cases) {
    std::unique_ptr<ReadableFile> file;
    const HostStatus status = files_->OpenForReading(c.path, &file);
    EXPECT_EQ(status.error, c.number) << c.path << ": " << status.reason;
    EXPECT_FALSE(status.reason.empty()) << c.path;
  }
}

TEST_F(WindowsHostTest, NulTakesAListAndDiscardsIt) {
  std::unique_ptr<WritableFile> a, b;
  ASSERT_TRUE(files_->OpenForWriting("NUL", &a).ok());
  ASSERT_TRUE(files_->OpenForWriting("nul", &b).ok());
  EXPECT_TRUE(a->Truncate().ok());
  size_t written = 0;
  EXPECT_TRUE(a->Write("card\r\n", &written).ok());
  EXPECT_EQ(written, 6u);
  EXPECT_TRUE(a->Close().ok());
  EXPECT_NE(b->identity(), FileIdentity{});
}

// Names are code page 437 bytes: byte 0x84 is U+00E4, whatever the system's code pages.
TEST_F(WindowsHostTest, NamesAreCodePage437) {
  std::unique_ptr<WritableFile> file;
  ASSERT_TRUE(files_->OpenForWriting("Bbs/M\x84NNER.TXT", &file).ok());
  ASSERT_TRUE(file->Close().ok());
  EXPECT_TRUE(
      std::filesystem::exists(std::filesystem::path(dir_.path()) / L"Bbs" / L"M\u00E4NNER.TXT"));
  std::vector<std::string> names;
  ASSERT_TRUE(files_->ReadDirectory("Bbs", &names).ok());
  EXPECT_NE(std::find(names.begin(), names.end(), "M\x84NNER.TXT"), names.end());
}

}  // namespace
}  // namespace callerscope
