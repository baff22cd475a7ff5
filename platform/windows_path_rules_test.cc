// The Windows path rules are plain logic over a file system: here over the
// in-memory one, so that every host runs them.
#include <gtest/gtest.h>

#include <string>

#include "platform/paths.h"
#include "testing/memory_file_system.h"

namespace callerscope {
namespace {

// Both tests start from a new file system with one directory and one file in it.
class WindowsPathRulesTest : public ::testing::Test {
 protected:
  WindowsPathRulesTest() {
    files_.AddDirectory("/bbs");
    files_.AddFile("/bbs/USERS.BBS", "u");
  }

  // Declared before rules_, which is built from it: members are initialised in this order.
  MemoryFileSystem files_;
  WindowsPathRules rules_{files_};
};

TEST_F(WindowsPathRulesTest, ResolveChecksOnlyTheDirectoryOfTheLastComponent) {
  struct Case {
    std::string path;
    int error;
    std::string host_path;
  };
  // Error 3 marks a directory part that is missing or is a file, error 2 a path that is empty
  // before its first NUL. The explicit lengths keep the NUL inside the string: 20 covers
  // /bbs/A.TXT, the NUL and /nowhere/, and the first 10 characters are expected back.
  const Case cases[] = {
      {"", 2, ""},
      {std::string("\0USERS.BBS", 10), 2, ""},
      // Letter case and a missing last component are the file system's to judge.
      {"/bbs/USERS.BBS", 0, "/bbs/USERS.BBS"},
      {"/bbs/users.bbs", 0, "/bbs/users.bbs"},
      {"/bbs/NEW.TXT", 0, "/bbs/NEW.TXT"},
      {"NEW.TXT", 0, "NEW.TXT"},
      {std::string("/bbs/A.TXT\0/nowhere/", 20), 0, "/bbs/A.TXT"},
      {"/bbs/", 0, "/bbs/"},
      {"/nowhere/A.TXT", 3, "/nowhere/A.TXT"},
      {"/nowhere/", 3, "/nowhere/"},
      {"/bbs/USERS.BBS/A.TXT", 3, "/bbs/USERS.BBS/A.TXT"},
  };
  for (const Case& c : cases) {
    // The non-empty start value shows whether Resolve sets the output, to an empty string too.
    std::string host_path = "stale";
    const HostStatus status = rules_.Resolve(c.path, &host_path);
    EXPECT_EQ(status.error, c.error) << '"' << c.path << "\": " << status.reason;
    EXPECT_EQ(host_path, c.host_path) << '"' << c.path << '"';
  }
}

// The entry a path ends at is its directory and the name that directory holds.
// (Which names match ignoring case is the file system's: this one matches exactly.)
TEST_F(WindowsPathRulesTest, TheEntryIsTheDirectoryAndTheNameItHolds) {
  const FileIdentity bbs = files_.Info("/bbs").identity;
  struct Case {
    std::string path, name;
    EntryKind kind;
    size_t entries;
  };
  const Case cases[] = {
      {"/bbs/USERS.BBS", "USERS.BBS", EntryKind::kRegular, 1},
      {"/bbs/users.bbs", "users.bbs", EntryKind::kMissing, 1},
      {"/bbs/New.Txt", "New.Txt", EntryKind::kMissing, 1},
      {"/bbs/", ".", EntryKind::kDirectory, 0},
  };
  for (const Case& c : cases) {
    Resolution resolution;
    ASSERT_TRUE(rules_.Resolve(c.path, &resolution).ok()) << c.path;
    EXPECT_EQ(resolution.host_path, c.path);
    EXPECT_EQ(resolution.name, c.name) << c.path;
    EXPECT_EQ(resolution.entry.kind, c.kind) << c.path;
    ASSERT_EQ(resolution.entries.size(), c.entries) << c.path;
    if (c.entries == 1) {
      EXPECT_EQ(resolution.entries[0], (DirectoryEntry{bbs, c.name})) << c.path;
    }
  }
  EXPECT_EQ(rules_.list_separator(), ';');
  EXPECT_EQ(rules_.dir_separator(), '\\');
}

}  // namespace
}  // namespace callerscope
