// The host's path rules, one table of rows for each host: drive letters, both
// separators, letter case, the NUL cut and the errors of a path that leads nowhere.
#include <gtest/gtest.h>

#include "platform/paths.h"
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
  for (const auto& [dos, host] : cases) EXPECT_EQ(HostPath(dos), host) << dos;
}

TEST(ConfigCandidatesTest, DosSearchList) {
  using V = std::vector<std::string>;
  EXPECT_EQ(ConfigCandidates(";C:\\BBS", ';', '\\', "clsc.cfg"),
            (V{"clsc.cfg", "\\clsc.cfg", "C:\\BBS\\clsc.cfg"}));
  EXPECT_EQ(ConfigCandidates("C:", ';', '\\', "clsc.cfg"), (V{"clsc.cfg", "C:clsc.cfg"}));
  EXPECT_EQ(ConfigCandidates("C:\\UTIL\\", ';', '\\', "clsc.cfg"),
            (V{"clsc.cfg", "C:\\UTIL\\clsc.cfg"}));
  EXPECT_EQ(ConfigCandidates("A;;B;", ';', '\\', "clsc.cfg"),
            (V{"clsc.cfg", "A\\clsc.cfg", "\\clsc.cfg", "B\\clsc.cfg"}));
  EXPECT_EQ(ConfigCandidates("", ';', '\\', "clsc.cfg"), (V{"clsc.cfg"}));
}

TEST(ConfigCandidatesTest, PosixSearchList) {
  using V = std::vector<std::string>;
  EXPECT_EQ(ConfigCandidates("/usr/local/bin:/usr/bin/:", ':', '/', "clsc.cfg"),
            (V{"clsc.cfg", "/usr/local/bin/clsc.cfg", "/usr/bin/clsc.cfg"}));
  EXPECT_EQ(ConfigCandidates(":/opt", ':', '/', "clsc.cfg"),
            (V{"clsc.cfg", "/clsc.cfg", "/opt/clsc.cfg"}));
}

}  // namespace
}  // namespace callerscope
