// The host's path rules, one table of rows for each host: drive letters, both
// separators, letter case, the NUL cut and the errors of a path that leads nowhere.
#include <gtest/gtest.h>

#include "platform/paths.h"
#include "testing/memory_file_system.h"
#include "tests/support/host_rules.h"
#include "tests/support/run_fixture.h"

namespace callerscope {
namespace {

TEST(PathRulesTest, HostRowsResolve) {
  TempDir dir;
  MakeDirectory(dir / "Bbs");
  WriteFileBytes(dir / "Bbs/USERS.BBS", std::string(1016, 'u'));
  std::unique_ptr<FileSystem> files = NewHostFileSystem(dir.path());
  std::unique_ptr<PathRules> rules = NewHostPathRules(*files);
  EXPECT_EQ(rules->list_separator(), kHostRules.list_separator);
  for (const PathCase& c : HostPathCases(dir.path())) {
    std::string resolved;
    const HostStatus status = rules->Resolve(c.path, &resolved);
    EXPECT_EQ(status.error, c.error) << c.path << ": " << status.reason;
    // After a failure the string holds the path only as far as it was resolved, so rows that
    // expect an error compare the number alone.
    if (c.error == 0) {
      EXPECT_EQ(resolved, c.resolved) << c.path;
    }
  }
}

// The rows that name the user file open it, whatever case they write it in.
TEST(PathRulesTest, RowsNamingTheUserFileOpenIt) {
  TempDir dir;
  MakeDirectory(dir / "Bbs");
  WriteFileBytes(dir / "Bbs/USERS.BBS", std::string(1016, 'u'));
  std::unique_ptr<FileSystem> files = NewHostFileSystem(dir.path());
  std::unique_ptr<PathRules> rules = NewHostPathRules(*files);
  int opened = 0;
  for (const PathCase& c : HostPathCases(dir.path())) {
    if (!c.opens_users_file) continue;
    Resolution resolved;
    ASSERT_TRUE(rules->Resolve(c.path, &resolved).ok()) << c.path;
    std::unique_ptr<ReadableFile> file;
    const HostStatus status = resolved.directory->OpenForReading(resolved.name, &file);
    ASSERT_TRUE(status.ok()) << c.path << ": " << status.reason;
    EXPECT_EQ(file->size(), 1016u) << c.path;
    ++opened;
  }
  EXPECT_EQ(opened, 3);
}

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
  // Only a letter before the colon counts as a drive, so "1:x" stays whole; letter case is kept,
  // as matching it is left to Resolve.
  for (const auto& [dos, host] : cases) EXPECT_EQ(HostPath(dos), host) << dos;
}

TEST(ConfigCandidatesTest, DosSearchList) {
  using V = std::vector<std::string>;
  EXPECT_EQ(ConfigCandidates(";C:\\BBS", ';', '\\', "clsc.cfg"),
            (V{"clsc.cfg", "\\clsc.cfg", "C:\\BBS\\clsc.cfg"}));
  // An entry ending in a colon gets no separator: "C:\clsc.cfg" would name the drive's root
  // instead of its current directory.
  EXPECT_EQ(ConfigCandidates("C:", ';', '\\', "clsc.cfg"), (V{"clsc.cfg", "C:clsc.cfg"}));
  EXPECT_EQ(ConfigCandidates("C:\\UTIL\\", ';', '\\', "clsc.cfg"),
            (V{"clsc.cfg", "C:\\UTIL\\clsc.cfg"}));
  // The empty entry between A and B becomes the root. After B's separator the list is empty, so
  // the loop ends without another candidate.
  EXPECT_EQ(ConfigCandidates("A;;B;", ';', '\\', "clsc.cfg"),
            (V{"clsc.cfg", "A\\clsc.cfg", "\\clsc.cfg", "B\\clsc.cfg"}));
  EXPECT_EQ(ConfigCandidates("", ';', '\\', "clsc.cfg"), (V{"clsc.cfg"}));
}

TEST(ConfigCandidatesTest, PosixSearchList) {
  using V = std::vector<std::string>;
  EXPECT_EQ(ConfigCandidates("/usr/local/bin:/usr/bin/:", ':', '/', "clsc.cfg"),
            (V{"clsc.cfg", "/usr/local/bin/clsc.cfg", "/usr/bin/clsc.cfg"}));
  // An empty entry means the root here too, where a POSIX shell would search the current
  // directory.
  EXPECT_EQ(ConfigCandidates(":/opt", ':', '/', "clsc.cfg"),
            (V{"clsc.cfg", "/clsc.cfg", "/opt/clsc.cfg"}));
}

}  // namespace
}  // namespace callerscope

namespace callerscope {
namespace {

// The POSIX rules over the in-memory host: which links they follow, where ".."
// leads after one, and what a run of root's finds unsafe on the way.
class PosixResolverTest : public ::testing::Test {
 protected:
  PosixResolverTest() {
    files_.AddFile("/board/bbs/USERS.BBS", "u");
    files_.AddDirectory("/srv/data");
    files_.AddFile("/srv/data/USERS.BBS", "d");
  }
  Resolution Resolve(std::string_view path, int expected_error = 0) {
    Resolution resolution;
    const HostStatus status = rules_.Resolve(path, &resolution);
    EXPECT_EQ(status.error, expected_error) << path << ": " << status.reason;
    return resolution;
  }
  MemoryFileSystem files_{"/board"};
  PosixPathRules rules_{files_};
};

TEST_F(PosixResolverTest, OnlyTheUsersAndRootsLinksWithOneNameAreFollowed) {
  files_.AddSymbolicLink("/board/own", "/srv/data");
  files_.AddSymbolicLink("/board/roots", "/srv/data");
  files_.SetOwner("/board/roots", 0, 0);
  files_.AddSymbolicLink("/board/other", "/srv/data");
  files_.SetOwner("/board/other", 2000, 2000);
  files_.AddHardLink("/board/own", "/board/own2");
  EXPECT_EQ(Resolve("own2/users.bbs", kErrorAccess).unfollowed.reason,
            "the symbolic link /board/own2 has 2 hard links, and only a link of user 1000's or "
            "root's with one hard link is followed");
  files_.Remove("/board/own2");
  EXPECT_EQ(Resolve("own/users.bbs").final_path, "/srv/data/USERS.BBS");
  EXPECT_EQ(Resolve("ROOTS/Users.Bbs").entry.kind, EntryKind::kRegular);
  const Resolution among = Resolve("other/USERS.BBS", kErrorAccess);
  EXPECT_EQ(among.host_path, "other/USERS.BBS");
  EXPECT_NE(among.unfollowed.reason.find("/board/other belongs to user 2000"), std::string::npos);
  // As the last component, another user's link is the entry itself, not followed.
  const Resolution last = Resolve("other");
  EXPECT_EQ(last.entry.kind, EntryKind::kSymbolicLink);
  EXPECT_FALSE(last.unfollowed.ok());
  ASSERT_EQ(last.entries.size(), 1u);
  EXPECT_EQ(last.entries[0], (DirectoryEntry{files_.Info("/board").identity, "other"}));
}

TEST_F(PosixResolverTest, EntriesAreTheNamedOneThenWhereItsLinksLead) {
  files_.AddSymbolicLink("/board/lists/L1", "L2");
  files_.AddSymbolicLink("/board/lists/L2", "../../srv/data/USERS.BBS");
  const Resolution r = Resolve("lists/l1");
  const FileIdentity lists = files_.Info("/board/lists").identity;
  const FileIdentity data = files_.Info("/srv/data").identity;
  EXPECT_EQ(r.entries,
            (std::vector<DirectoryEntry>{{lists, "L1"}, {lists, "L2"}, {data, "USERS.BBS"}}));
  // ".." after a link is the parent of where the link leads, as the kernel has it.
  files_.AddSymbolicLink("/board/to", "/srv/data");
  EXPECT_EQ(Resolve("to/../data/users.bbs").final_path, "/srv/data/USERS.BBS");
  // A loop ends as the kernel ends one.
  files_.AddSymbolicLink("/board/loop", "loop");
  EXPECT_EQ(Resolve("loop/x", kErrorAccess).host_path, "loop/x");
}

TEST_F(PosixResolverTest, ARunOfRootsFindsEveryDirectoryOthersMayChange) {
  files_.SetProcessUser(0, 0);
  for (const char* path : {"/board", "/board/bbs", "/srv", "/srv/data"}) {
    files_.SetOwner(path, 0, 0);
  }
  EXPECT_TRUE(Resolve("bbs/users.bbs").unsafe.ok());
  // Above the working directory as well as on the way.
  files_.SetOwner("/board", 2000, 2000);
  EXPECT_NE(
      Resolve("bbs/users.bbs").unsafe.reason.find("the directory /board belongs to user 2000"),
      std::string::npos);
  files_.SetOwner("/board", 0, 0);
  files_.SetMode("/srv", 0775);
  EXPECT_NE(Resolve("/srv/data/users.bbs").unsafe.reason.find("/srv may be written by the group"),
            std::string::npos);
  files_.SetMode("/srv", 01777);  // root's, with the sticky bit
  EXPECT_TRUE(Resolve("/srv/data/users.bbs").unsafe.ok());
  // Through a link: the directories where it leads count.
  files_.SetMode("/srv/data", 0777);
  files_.AddSymbolicLink("/board/bbs/LINKED", "/srv/data/USERS.BBS");
  files_.SetOwner("/board/bbs/LINKED", 0, 0);
  EXPECT_NE(Resolve("bbs/linked").unsafe.reason.find("/srv/data may be written by anyone"),
            std::string::npos);
}

}  // namespace
}  // namespace callerscope
