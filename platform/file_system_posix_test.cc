#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <tuple>

#include "platform/output_file.h"
#include "platform/paths.h"
#include "platform/record_file.h"
#include "tests/support/host_rules.h"
#include "tests/support/run_fixture.h"
#include "tests/support/watchdog.h"

namespace callerscope {
namespace {

// The POSIX host in a temporary directory.
class PosixHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeDirectory(dir_ / "Bbs");
    WriteFileBytes(dir_ / "Bbs/USERS.BBS", std::string(2032, 'u'));
  }
  std::string Resolved(std::string_view path, int expected_error = 0) {
    std::string host_path;
    HostStatus status = paths_->Resolve(path, &host_path);
    EXPECT_EQ(status.error, expected_error) << path << ": " << status.reason;
    return host_path;
  }
  RecordFile Open(std::string_view path, HostStatus* status = nullptr) {
    RecordFile file;
    const HostStatus opened = OpenRecordFile(*paths_, path, 1016, &file);
    if (status != nullptr) *status = opened;
    return file;
  }
  // The directory at the host path `path`, held open.
  std::unique_ptr<Directory> Dir(const std::string& path) {
    std::unique_ptr<Directory> directory;
    const HostStatus status = files_->OpenDirectory(path, &directory);
    EXPECT_TRUE(status.ok()) << path << ": " << status.reason;
    return directory;
  }

  // The order of these three matters: the file system is built from the directory's path and the
  // path rules from the file system. Destruction runs the other way, so the directory goes last.
  TempDir dir_;
  std::unique_ptr<FileSystem> files_ = NewHostFileSystem(dir_.path());
  std::unique_ptr<PathRules> paths_ = NewHostPathRules(*files_);
};

TEST_F(PosixHostTest, MatchesEveryComponentIgnoringCase) {
  // A relative path stays relative and an absolute one absolute; backslashes come back as slashes,
  // and each component takes the spelling found on disk.
  EXPECT_EQ(Resolved("bbs\\users.bbs"), "Bbs/USERS.BBS");
  EXPECT_EQ(Resolved(dir_ / "BBS/Users.Bbs"), dir_ / "Bbs/USERS.BBS");
  EXPECT_EQ(Open("C:bbs\\users.bbs").size(), 2032u);
  // A name not there stays as written, for a list about to be created.
  EXPECT_EQ(Resolved("bbs\\New.Txt"), "Bbs/New.Txt");
}

TEST_F(PosixHostTest, ExactNameWinsThenTheLeastInByteOrder) {
  WriteFileBytes(dir_ / "Bbs/users.bbs", "exact");
  WriteFileBytes(dir_ / "Bbs/Users.bbs", "other");
  EXPECT_EQ(Resolved("bbs/users.bbs"), "Bbs/users.bbs");
  // No exact match here, so the least of the three is taken: 'S' (0x53) sorts before 's' (0x73) in
  // the second place, and 'U' (0x55) before 'u' (0x75) in the first. The test needs a file system
  // that tells letter case apart.
  EXPECT_EQ(Resolved("bbs/uSERS.BBS"), "Bbs/USERS.BBS");  // "USERS" < "Users" < "users"
}

TEST_F(PosixHostTest, RefusalsMapToDosErrorNumbers) {
  MakeDirectory(dir_ / "Bbs/dir.bbs");
  ASSERT_EQ(::mkfifo((dir_ / "Bbs/fifo.bbs").c_str(), 0600), 0);
  // A blocking open of a FIFO waits for a writer, so a regression would hang the run here; the
  // watchdog is given the means to release it.
  const Watchdog watchdog("the open of a FIFO", [&] { ReleaseFifo(dir_ / "Bbs/fifo.bbs"); });
  // For a missing directory the host answers ENOENT, which DosErrorFor() maps to 2, so the 3
  // expected for "nodir" has to come from the layers above it.
  struct Case {
    const char* path;
    int number;
  } cases[] = {
      {"", kErrorNoFile},
      {"bbs/missing.bbs", kErrorNoFile},
      {"nodir/users.bbs", kErrorNoPath},
      {"bbs/users.bbs/x", kErrorNoPath},  // a file where a directory is expected
      {"bbs/dir.bbs", kErrorAccess},
      {"bbs/fifo.bbs", kErrorAccess},  // refused at once, not waited on
      {"/dev/zero", kErrorAccess},
  };
  for (const Case& c : cases) {
    HostStatus status;
    EXPECT_FALSE(Open(c.path, &status).is_open()) << c.path;
    EXPECT_EQ(status.error, c.number) << c.path;
    EXPECT_FALSE(status.reason.empty()) << c.path;
  }
}

TEST_F(PosixHostTest, ReadsWholeRecordsOrFailsWith100) {
  RecordFile file = Open("bbs/users.bbs");
  std::vector<uint8_t> buffer(2 * 1016);
  EXPECT_TRUE(file.ReadRecords(0, 2, buffer).ok());
  EXPECT_EQ(buffer[2031], 'u');
  // Records 1 and 2 would span bytes 1016 to 3047, but the file ends at 2032. The host's short
  // read is no error in itself; the record file makes it 100.
  EXPECT_EQ(file.ReadRecords(1, 2, buffer).error, kErrorRead);
  EXPECT_EQ(file.path(), "Bbs/USERS.BBS");
}

// The status flags of this process's descriptor on `path`; -1 when none is open.
int OpenFlags(const std::string& path) {
  // Finds the descriptor through the links in /proc/self/fd, which hold absolute paths, so `path`
  // must be absolute and free of links. The "flags:" value in fdinfo is octal.
  int flags = -1;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    if (std::filesystem::read_symlink(entry.path(), ec) != path) continue;
    std::ifstream info("/proc/self/fdinfo/" + entry.path().filename().string());
    std::string key;
    while (info >> key) {
      if (key == "flags:") info >> std::oct >> flags;
    }
  }
  return flags;
}

// Root ignores file modes, so read-only is checked on the descriptor itself. The
// owner (and root) reads without updating the access time.
TEST_F(PosixHostTest, UserFilesAreOpenedReadOnlyAndNonBlockingWithoutAccessTime) {
  RecordFile file = Open("bbs/users.bbs");
  const int flags = OpenFlags(dir_ / "Bbs/USERS.BBS");
  ASSERT_NE(flags, -1) << "the open descriptor was not found";
  // O_RDONLY is 0 on Linux and has no bit to test, so the access mode is masked out and compared
  // whole.
  EXPECT_EQ(flags & O_ACCMODE, O_RDONLY);
  EXPECT_NE(flags & O_NONBLOCK, 0);
  EXPECT_NE(flags & O_CLOEXEC, 0);
  EXPECT_NE(flags & O_NOATIME, 0);
  file.Close();
}

// A reader that does not own the file may not ask for it: the open goes on without.
TEST_F(PosixHostTest, ANonOwnerOpensTheUserFilesWithTheAccessTimeUpdated) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to become another user in a child";
  ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod((dir_ / "Bbs").c_str(), 0755), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::alarm(5);
    constexpr uid_t kNobody = 65534;
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) _exit(10);
    std::unique_ptr<Directory> bbs;
    std::unique_ptr<ReadableFile> file;
    if (!files_->OpenDirectory("Bbs", &bbs).ok() || !bbs->OpenForReading("USERS.BBS", &file).ok()) {
      _exit(11);
    }
    const int flags = OpenFlags(dir_ / "Bbs/USERS.BBS");
    if (flags == -1 || (flags & O_NOATIME) != 0) _exit(12);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no other user; 11: refused; 12: flags";
}

// The pages of `path` in the page cache.
size_t ResidentPages(const std::string& path) {
  // Maps the file without touching its pages, so that counting them does not load them. A failure
  // also returns 0, which a caller cannot tell from an uncached file.
  const int fd = ::open(path.c_str(), O_RDONLY);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) return 0;
  void* map = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
  ::close(fd);
  if (map == MAP_FAILED) return 0;
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  // Rounded up for a partial last page: 65024 bytes in pages of 4096 need 16 entries.
  std::vector<unsigned char> resident((static_cast<size_t>(st.st_size) + page - 1) / page);
  size_t count = 0;
  if (::mincore(map, static_cast<size_t>(st.st_size), resident.data()) == 0) {
    // Only the lowest bit of each entry is defined; it says whether the page is resident.
    for (unsigned char r : resident) count += r & 1;
  }
  ::munmap(map, static_cast<size_t>(st.st_size));
  return count;
}

// The hint reaches the host: records not in the page cache are brought in by it.
TEST_F(PosixHostTest, AReadHintBringsTheRecordsIntoThePageCache) {
  const std::string path = dir_ / "Bbs/USERS.BBS";
  WriteFileBytes(path, std::string(64 * 1016, 'u'));
  const int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  // Written out first, because POSIX_FADV_DONTNEED leaves pages that are still dirty in the cache.
  const bool dropped = ::fdatasync(fd) == 0 &&
                       ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0 &&
                       ResidentPages(path) == 0;
  ::close(fd);
  if (!dropped) GTEST_SKIP() << "this file system keeps the file in memory regardless";
  RecordFile file = Open("bbs/users.bbs");
  EXPECT_EQ(ResidentPages(path), 0u);  // an open reads nothing
  file.WillReadRecords(8, 32);         // bytes 8128 to 40640: pages 1 to 9
  size_t resident = 0;
  // The hint returns before the reads are done, so the count is polled every 10 milliseconds.
  for (int wait = 0; wait < 200 && resident < 9; ++wait) {  // at most 2 seconds
    resident = ResidentPages(path);
    if (resident < 9) ::usleep(10 * 1000);
  }
  // At least nine and not exactly nine, since the kernel may read further than it was asked to.
  EXPECT_GE(resident, 9u);
  file.Close();
}

// A link of this user is followed to its file: the resolution holds the link's
// entry, then the file's, and the file's identity is the open file's.
TEST_F(PosixHostTest, ALinkIsFollowedToItsFile) {
  ASSERT_EQ(::symlink((dir_ / "Bbs/USERS.BBS").c_str(), (dir_ / "link").c_str()), 0);
  Resolution by_link;
  ASSERT_TRUE(paths_->Resolve("LINK", &by_link).ok());
  EXPECT_EQ(by_link.host_path, "link");
  EXPECT_EQ(by_link.name, "USERS.BBS");
  EXPECT_EQ(by_link.final_path, dir_ / "Bbs/USERS.BBS");
  ASSERT_EQ(by_link.entries.size(), 2u);
  struct stat top {
  }, bbs{}, users{};
  ASSERT_EQ(::stat(dir_.path().c_str(), &top), 0);
  ASSERT_EQ(::stat((dir_ / "Bbs").c_str(), &bbs), 0);
  ASSERT_EQ(::stat((dir_ / "Bbs/USERS.BBS").c_str(), &users), 0);
  const auto identity = [](const struct stat& st) {
    return FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  };
  EXPECT_EQ(by_link.entries[0], (DirectoryEntry{identity(top), "link"}));
  EXPECT_EQ(by_link.entries[1], (DirectoryEntry{identity(bbs), "USERS.BBS"}));
  EXPECT_EQ(by_link.entry.identity, identity(users));
  EXPECT_EQ(Open("link").identity(), identity(users));

  Resolution missing;
  ASSERT_TRUE(paths_->Resolve("Bbs/none", &missing).ok());
  EXPECT_EQ(missing.entry.kind, EntryKind::kMissing);
  EXPECT_EQ(paths_->Resolve("Bbs/USERS.BBS/x", &missing).error, kErrorNoPath);
}

TEST_F(PosixHostTest, OpenForWritingKeepsTheContentsUntilTruncated) {
  std::unique_ptr<WritableFile> file;
  ASSERT_TRUE(Dir("Bbs")->OpenForWriting("USERS.BBS", &file).ok());
  EXPECT_EQ(ReadFileBytes(dir_ / "Bbs/USERS.BBS").size(), 2032u);
  ASSERT_TRUE(file->Truncate().ok());
  EXPECT_EQ(ReadFileBytes(dir_ / "Bbs/USERS.BBS").size(), 0u);
  std::unique_ptr<WritableFile> none;
  EXPECT_EQ(Dir("Bbs")->OpenForWriting("NEW.TXT", &none).error, kErrorNoFile);  // never made
  EXPECT_FALSE(PathExists(dir_ / "Bbs/NEW.TXT"));
}

// The dry check's question is the open's: a link is never written through, so a
// link to a writable file is not writable, nor is a name that is not there.
TEST_F(PosixHostTest, TestWritableAnswersAsOpenForWritingWouldOpen) {
  ASSERT_EQ(::symlink("USERS.BBS", (dir_ / "Bbs/link").c_str()), 0);
  ASSERT_EQ(::symlink("gone", (dir_ / "Bbs/dangling").c_str()), 0);
  const std::unique_ptr<Directory> bbs = Dir("Bbs");
  for (const char* name : {"USERS.BBS", "link", "dangling", "NEW.TXT"}) {
    std::unique_ptr<WritableFile> file;
    const HostStatus opened = bbs->OpenForWriting(name, &file);
    const HostStatus tested = bbs->TestWritable(name);
    EXPECT_EQ(tested.error, opened.error) << name << ": " << tested.reason;
    EXPECT_EQ(tested.reason, opened.reason) << name;
  }
  EXPECT_EQ(bbs->TestWritable("link").error, kErrorAccess);
  EXPECT_TRUE(bbs->TestWritable("USERS.BBS").ok());
}

// Only a regular file's writes never wait on a reader; the run settles its
// screen before the writes of anything else.
TEST_F(PosixHostTest, OnlyARegularFileIsOneWhoseWritesNeverWait) {
  ASSERT_EQ(::mkfifo((dir_ / "Bbs/LIST.FIFO").c_str(), 0600), 0);
  const int reader = ::open((dir_ / "Bbs/LIST.FIFO").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  for (const auto& [directory, name, regular] :
       {std::tuple{"Bbs", "USERS.BBS", true}, std::tuple{"Bbs", "LIST.FIFO", false},
        std::tuple{"/dev", "null", false}}) {
    std::unique_ptr<WritableFile> file;
    ASSERT_TRUE(Dir(directory)->OpenForWriting(name, &file).ok()) << name;
    EXPECT_EQ(file->is_regular_file(), regular) << name;
  }
  std::unique_ptr<NewFile> made;
  ASSERT_TRUE(Dir("Bbs")->MakeNewFile("NEW.TXT", &made).ok());
  EXPECT_TRUE(made->is_regular_file());
  ::close(reader);
}

// With no descriptor left, every call that needs one says so, not "no such file".
TEST_F(PosixHostTest, TooManyOpenFilesIsError4) {
  const int lowest_free = ::dup(0);
  ASSERT_GE(lowest_free, 0);
  ::close(lowest_free);
  rlimit saved;
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  std::unique_ptr<Directory> bbs = Dir("Bbs");
  // UBSan's type check makes a pipe of its own the first time it meets a type:
  // it meets them here, before no descriptor is left.
  std::string resolved;
  ASSERT_TRUE(paths_->Resolve("bbs/users.bbs", &resolved).ok());
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(lowest_free + 1);  // the directory holds one
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
  std::unique_ptr<ReadableFile> readable;
  std::unique_ptr<WritableFile> writable;
  std::unique_ptr<NewFile> made;
  std::unique_ptr<Directory> directory;
  std::vector<std::string> names;
  const HostStatus results[] = {
      bbs->OpenForReading("USERS.BBS", &readable),
      bbs->OpenForWriting("USERS.BBS", &writable),
      bbs->MakeNewFile("NEW.TXT", &made),
      bbs->OpenDirectory(".", &directory),
      bbs->Names(&names),
      files_->OpenDirectory("Bbs", &directory),
  };
  const HostStatus resolve = paths_->Resolve("bbs/users.bbs", &resolved);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  for (const HostStatus& status : results) EXPECT_EQ(status.error, kErrorTooManyFiles);
  EXPECT_EQ(resolve.error, kErrorTooManyFiles);  // the letter-case search reads "."
}

TEST_F(PosixHostTest, FullDiskFailsWith101AtWriteFlushAndClose) {
  auto full = [&] {
    std::unique_ptr<WritableFile> file;
    EXPECT_TRUE(Dir("/dev")->OpenForWriting("full", &file).ok());
    return std::make_unique<OutputFile>(std::move(file), "/dev/full");
  };
  {
    auto list = full();
    EXPECT_TRUE(list->Write("small").ok());  // only buffered
    EXPECT_EQ(list->Close().error, kErrorWrite);
  }
  {
    auto list = full();
    EXPECT_TRUE(list->Write("x").ok());
    const HostStatus status = list->Flush();
    EXPECT_EQ(status.error, kErrorWrite);
    EXPECT_EQ(status.reason, "No space left on device");
  }
  {
    auto list = full();
    const std::string big(1 << 17, 'x');
    EXPECT_EQ(list->Write(big).error, kErrorWrite);
  }
}

}  // namespace
}  // namespace callerscope

namespace callerscope {
namespace {

std::vector<std::string> NamesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A new file has no name until it is published where the host makes unnamed
// files; else a temporary name of mode 0600. Either way it takes its name whole,
// replacing what was there, and a file dropped unpublished leaves nothing.
TEST(NewFileTest, BothWaysTakeTheNameWholeAndLeaveNothingElse) {
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "under a temporary name");
    TempDir dir;
    WriteFileBytes(dir / "LIST.TXT", "old\r\n");
    std::unique_ptr<FileSystem> files =
        NewHostFileSystem(dir.path(), HostBreakSignal(), NewFileOptions{.unnamed = unnamed});
    std::unique_ptr<Directory> held;
    ASSERT_TRUE(files->OpenDirectory("", &held).ok());
    std::unique_ptr<NewFile> file;
    ASSERT_TRUE(held->MakeNewFile("LIST.TXT", &file).ok());
    size_t written = 0;
    ASSERT_TRUE(file->Write("new\r\n", &written).ok());
    const std::vector<std::string> during = NamesIn(dir.path());
    if (unnamed && during.size() != 1) GTEST_SKIP() << "this file system makes no unnamed file";
    if (!unnamed) {
      ASSERT_EQ(during.size(), 2u);
      EXPECT_TRUE(during[0].starts_with(".callerscope-") && during[0].ends_with("-LIST.TXT"))
          << during[0];
      struct stat st {};
      ASSERT_EQ(::stat((dir / during[0]).c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0600u);
    }
    EXPECT_EQ(ReadFileBytes(dir / "LIST.TXT"), "old\r\n");
    ASSERT_TRUE(file->Sync().ok());
    ASSERT_TRUE(file->Publish().ok());
    ASSERT_TRUE(file->Close().ok());
    EXPECT_EQ(ReadFileBytes(dir / "LIST.TXT"), "new\r\n");
    EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"LIST.TXT"});

    ASSERT_TRUE(held->MakeNewFile("OTHER.TXT", &file).ok());
    file.reset();  // dropped unpublished
    EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"LIST.TXT"});
  }
}

// A new file of several MiB, written in pieces of uneven sizes as a run writes a
// list, while its write-back is started as it goes: published, it holds every
// byte in order.
TEST(NewFileTest, ALargeFileIsPublishedWholeWhileItsWriteBackGoesOn) {
  std::string bytes(3 * (size_t{1} << 20) + 12345, '\0');
  uint32_t seed = 1;
  for (char& c : bytes) {
    seed = seed * 1103515245 + 12345;
    c = static_cast<char>(seed >> 24);
  }
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "under a temporary name");
    TempDir dir;
    std::unique_ptr<FileSystem> files =
        NewHostFileSystem(dir.path(), HostBreakSignal(), NewFileOptions{.unnamed = unnamed});
    std::unique_ptr<Directory> held;
    ASSERT_TRUE(files->OpenDirectory("", &held).ok());
    std::unique_ptr<NewFile> file;
    ASSERT_TRUE(held->MakeNewFile("ALLCARDS.TXT", &file).ok());
    for (size_t at = 0, k = 0; at < bytes.size(); ++k) {
      const size_t piece = std::min(bytes.size() - at, k % 3 == 2 ? size_t{4093} : size_t{65536});
      size_t written = 0;
      ASSERT_TRUE(file->Write(std::string_view(bytes).substr(at, piece), &written).ok());
      ASSERT_EQ(written, piece);
      at += piece;
    }
    ASSERT_TRUE(file->Sync().ok());
    ASSERT_TRUE(file->Publish().ok());
    ASSERT_TRUE(file->Close().ok());
    EXPECT_TRUE(ReadFileBytes(dir / "ALLCARDS.TXT") == bytes);
  }
}

// A signal that ends the program removes the temporary names of its new files.
TEST(NewFileTest, ASignalThatEndsTheProgramRemovesTheTemporaryName) {
  TempDir dir;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::unique_ptr<FileSystem> files =
        NewHostFileSystem(dir.path(), HostBreakSignal(), NewFileOptions{.unnamed = false});
    std::unique_ptr<Directory> held;
    std::unique_ptr<NewFile> file;
    if (!files->OpenDirectory("", &held).ok() || !held->MakeNewFile("LIST.TXT", &file).ok()) {
      _exit(10);
    }
    if (NamesIn(dir.path()).size() != 1) _exit(11);
    ::raise(SIGTERM);
    _exit(12);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status))
      << "exit " << WEXITSTATUS(status) << " (10: no new file, 11: no name)";
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace callerscope
