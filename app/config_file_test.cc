/*
 * Checks how clsc.cfg is split into lines, how each setting is derived, how little of the file is
 * read and where it is found. The parsing tests pass text straight to ParseSettings or
 * ParseNewUserDays and compare the results with tables. The read test uses an in-memory file
 * system, whose log of operations gives the bytes read. The search tests use real temporary
 * directories, so expected paths are built from kHostRules, which holds the host's separators and
 * its treatment of letter case.
 */
#include "app/config_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/paths.h"
#include "testing/fixed_clock.h"
#include "testing/memory_file_system.h"
#include "tests/support/host_rules.h"
#include "tests/support/run_fixture.h"
#include "tests/support/watchdog.h"
#include "userbase/run_error.h"

namespace callerscope {
namespace {

struct LinesCase {
  const char* what;
  std::string content;
  std::vector<std::string> lines;  // expected lines 1, 2, ... (the rest empty)
};

// SortMode as "1" or "not 1", DateFormat as "1", "2" or "other".
std::string SortModeText(SortMode mode) { return mode == SortMode::kRecordOrder ? "1" : "not 1"; }
std::string DateFormatText(DateFormat format) {
  switch (format) {
    case DateFormat::kDayMonthYear:
      return "1";
    case DateFormat::kMonthDayYear:
      return "2";
    case DateFormat::kOther:
      break;
  }
  return "other";
}

std::vector<std::string> LinesOf(const Settings& s) {
  return {s.SysopName,
          s.BbsName,
          SortModeText(s.SortMode),
          std::to_string(s.NewUserDays),
          s.SystemPath,
          s.AllCardsFile,
          s.NewCardsFile,
          s.AllLinesFile,
          s.NewLinesFile,
          DateFormatText(s.DateFormat)};
}

TEST(ParseSettingsTest, ReadsTenLinesByEveryLineEnd) {
  const std::string long_line(300, 'x');
  const LinesCase cases[] = {
      {"CR LF",
       "Jane\r\nBBS\r\n2\r\n30\r\nC:\\BBS\r\na\r\nb\r\nc\r\nd\r\n1\r\nextra\r\n",
       {"Jane", "BBS", "not 1", "30", "C:\\BBS\\", "a", "b", "c", "d", "1"}},
      {"CR alone",
       "Jane\rBBS\r2\r30\rC:\\BBS\ra\rb\rc\rd\r1",
       {"Jane", "BBS", "not 1", "30", "C:\\BBS\\", "a", "b", "c", "d", "1"}},
      {"LF alone",
       "Jane\nBBS\n2\n30\n/bbs/\na\nb\nc\nd\n1\n",
       {"Jane", "BBS", "not 1", "30", "/bbs/\\", "a", "b", "c", "d", "1"}},
      {"mixed ends, LF CR is two ends", "Jane\n\rBBS\r\n", {"Jane", "", "not 1"}},
      {"blanks kept", "  Jane  \r\n BBS \r\n", {"  Jane  ", " BBS "}},
      {"Ctrl-Z at the start of line 7",
       "Jane\r\nBBS\r\n1\r\n5\r\nC:\\\r\na\r\n\x1A"
       "b\r\nc\r\nd\r\n2\r\n",
       {"Jane", "BBS", "1", "5", "C:\\", "a"}},
      {"Ctrl-Z inside a line", "Ja\x1Ane\r\nBBS\r\n", {"Ja"}},
      {"five lines", "Jane\r\nBBS\r\n2\r\n7\r\nC:", {"Jane", "BBS", "not 1", "7", "C:\\"}},
      {"empty file", "", {}},
      {"a long line keeps 255 characters",
       long_line + "\r\nBBS\r\n",
       {long_line.substr(0, 255), "BBS"}},
  };
  for (const LinesCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> expected = c.lines;
    // What an empty line gives: surname order, 0 days, the root directory, no format.
    const std::vector<std::string> empty = {"", "", "not 1", "0", "\\", "", "", "", "", "other"};
    // Pads to ten: a row with two lines gets empty[2] to empty[9], and the empty file is compared
    // with the defaults alone.
    for (size_t i = expected.size(); i < 10; ++i) expected.push_back(empty[i]);
    EXPECT_EQ(LinesOf(ParseSettings(c.content)), expected);
  }
}

TEST(ParseSettingsTest, SortModeAndDateFormatTakeTheFirstCharacter) {
  struct Case {
    std::string line;  // line 3 and line 10
    std::string sort_mode, date_format;
  } cases[] = {
      {"1", "1", "1"},          {"12", "1", "1"},        {"1x", "1", "1"},
      {"2", "not 1", "2"},      {"21", "not 1", "2"},    {"", "not 1", "other"},
      {" 1", "not 1", "other"}, {"3", "not 1", "other"}, {"x1", "not 1", "other"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.line + "\"");
    const Settings s =
        ParseSettings("\r\n\r\n" + c.line + "\r\n\r\n\r\n\r\n\r\n\r\n\r\n" + c.line + "\r\n");
    EXPECT_EQ(SortModeText(s.SortMode), c.sort_mode);
    EXPECT_EQ(DateFormatText(s.DateFormat), c.date_format);
  }
}

TEST(ParseSettingsTest, SystemPathEndsWithABackslash) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\BBS", "C:\\BBS\\"}, {"C:\\BBS\\", "C:\\BBS\\"}, {"C:", "C:\\"}, {"", "\\"}};
  for (const auto& [line, system_path] : cases) {
    EXPECT_EQ(ParseSettings(std::string("\r\n\r\n\r\n\r\n") + line + "\r\n").SystemPath,
              system_path)
        << line;
  }
}

// Every digit of both alphabets with its value, and the first characters just
// outside each range ('/' ':' of the digits, '@' 'G' and '`' 'g' of the
// letters), which make the line no number.
TEST(ParseNewUserDaysTest, EveryDigitAndItsNeighbours) {
  // Letters count only after "$": "$1a" is 1 * 16 + 10 = 26, but "1a" is no number. A refused line
  // gives 0, the same as "0" itself, so these rows do not tell the two apart.
  const std::pair<std::string, int> cases[] = {
      {"0", 0},    {"1", 1},     {"2", 2},    {"3", 3},     {"4", 4},   {"5", 5},   {"6", 6},
      {"7", 7},    {"8", 8},     {"9", 9},    {"90", 90},   {"19", 19}, {"$0", 0},  {"$1", 1},
      {"$2", 2},   {"$3", 3},    {"$4", 4},   {"$5", 5},    {"$6", 6},  {"$7", 7},  {"$8", 8},
      {"$9", 9},   {"$a", 10},   {"$b", 11},  {"$c", 12},   {"$d", 13}, {"$e", 14}, {"$f", 15},
      {"$A", 10},  {"$B", 11},   {"$C", 12},  {"$D", 13},   {"$E", 14}, {"$F", 15}, {"$f0", 240},
      {"$1a", 26}, {"$A0", 160}, {"$1F", 31}, {"$90", 144}, {"$09", 9}, {"1/", 0},  {"1:", 0},
      {"/1", 0},   {":1", 0},    {"$1/", 0},  {"$1:", 0},   {"$1@", 0}, {"$1G", 0}, {"$1`", 0},
      {"$1g", 0},  {"$@", 0},    {"$G", 0},   {"$`", 0},    {"$g", 0},  {"$/", 0},  {"$:", 0},
      {"1a", 0},   {"1A", 0},    {"1f", 0},   {"1F", 0},    {"a", 0},   {"F", 0},   {"@", 0},
      {"G", 0},
  };
  for (const auto& [line, days] : cases) EXPECT_EQ(ParseNewUserDays(line), days) << line;
}

// Blanks count only in front, one sign only before the digits or the "$".
TEST(ParseNewUserDaysTest, SignsAndLeadingBlanks) {
  // The sign applies before the value is cut to 16 bits: "-$FFFF" is -65535, whose low 16 bits are
  // 1, and "-32769" wraps to 32767. "$8000" and "-$8000" both end at -32768, as 32768 and -32768
  // differ by 65536.
  const std::pair<const char*, int> cases[] = {
      {"   -5", -5}, {"  +$1f", 31},    {" $1E", 30},       {"-$1e", -30},     {"- 5", 0},
      {"+ 5", 0},    {"$ 1", 0},        {"-+5", 0},         {"--5", 0},        {"++5", 0},
      {"$-5", 0},    {"$+5", 0},        {"$$1", 0},         {"5-", 0},         {"5+", 0},
      {" ", 0},      {"   ", 0},        {"1 0", 0},         {"-0", 0},         {"$FFFF", -1},
      {"-$FFFF", 1}, {"$8000", -32768}, {"-$8000", -32768}, {"-32769", 32767},
  };
  for (const auto& [line, days] : cases) EXPECT_EQ(ParseNewUserDays(line), days) << line;
}

TEST(ParseNewUserDaysTest, FollowsTheNumberRules) {
  // A tab is not a leading blank, and a blank after the digits spoils the number. "65566" is 65536
  // + 30 and "$1001E" is the same value in hexadecimal, so both give 30.
  const std::pair<const char*, int> cases[] = {
      {"30", 30},
      {"  30", 30},
      {"30 ", 0},
      {"$1E", 30},
      {"$1e", 30},
      {"-5", -5},
      {"+7", 7},
      {"", 0},
      {"-", 0},
      {"+", 0},
      {"$", 0},
      {"3.0", 0},
      {"3a", 0},
      {"\t30", 0},
      {"-$10", -16},
      {"0030", 30},
      {"32767", 32767},
      {"-32768", -32768},
      // Outside the 16-bit range only the low 16 bits are kept.
      {"32768", -32768},
      {"65566", 30},
      {"$1001E", 30},
      // 10^20 - 1 is 65535 modulo 65536.
      {"99999999999999999999", -1}};
  for (const auto& [line, days] : cases) {
    EXPECT_EQ(ParseNewUserDays(line), days) << line;
  }
}

// The configuration is read no further than it must be: to its tenth line end, a
// Ctrl-Z, or 1 MiB of a file that never ends its lines.
TEST(ReadSettingsTest, ReadsNoFurtherThanItMust) {
  // 8 MiB, well beyond each limit below, so a reader that took in the whole file would fail every
  // row.
  const std::string tail(8 << 20, 'x');
  const std::string ten_lines = "J\r\nB\r\n2\r\n30\r\nbbs\r\na\r\nb\r\nc\r\nd\r\n1\r\n";
  struct Case {
    const char* what;
    std::string bytes;
    // An upper bound, not an exact count: the ten lines take under 100 bytes, and 64 KiB leaves
    // room for reading in blocks. Without a line end the limit is the full 1 MiB.
    size_t at_most;  // bytes read from the file
  } cases[] = {
      {"ten lines, then more", ten_lines + tail, 64 << 10},
      {"a Ctrl-Z", "J\r\nB\x1A" + tail, 64 << 10},
      {"no line end at all", tail, 1 << 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem files;
    files.AddFile("/clsc.cfg", c.bytes);
    const PosixPathRules paths(files);
    const FixedClock clock({});
    std::unique_ptr<WritableFile> out = files.StandardOutput();
    StandardError err(*out);
    Host host{files, paths, clock, std::nullopt, *out, err};
    std::unique_ptr<ReadableFile> file;
    const Settings settings = ReadSettings(host, "/clsc.cfg", &file);
    // Shows that the settings came from these bytes: "J" in the first two rows, "x" in the last.
    EXPECT_EQ(settings.SysopName.substr(0, 1), c.bytes.substr(0, 1));
    size_t read = 0;
    for (const MemoryFileSystem::Operation& op : files.operations()) {
      if (op.op == HostOp::kRead) read += op.bytes;
    }
    EXPECT_LE(read, c.at_most);
    // Without this, a log that recorded no reads would satisfy the upper bound.
    EXPECT_GT(read, 0u);
  }
}

// Gives each test an empty current directory, `work_`, and a second directory to name in PATH.
// Members are initialized in the order declared, so `work_` must precede `files_`, which is built
// on its path, and `files_` must precede `paths_`.
class FindConfigFileTest : public ::testing::Test {
 protected:
  // The argument stands for the PATH variable; std::nullopt means that it is not set.
  ConfigSearch Search(std::optional<std::string> path_variable) {
    FixedClock clock({});
    StandardError err(*standard_output_);
    Host host{*files_, *paths_, clock, std::move(path_variable), *standard_output_, err};
    return FindConfigFile(host);
  }
  // Gives the candidate as it was tried, not the host path it resolved to.
  std::string Find(std::optional<std::string> path_variable) {
    return Search(std::move(path_variable)).path;
  }
  // Goes to the given path directly, without a search, so a test can offer the reader a file that
  // the search would pass over.
  Settings Read(const std::string& host_path) {
    FixedClock clock({});
    StandardError err(*standard_output_);
    Host host{*files_, *paths_, clock, std::nullopt, *standard_output_, err};
    std::unique_ptr<ReadableFile> file;
    return ReadSettings(host, host_path, &file);
  }
  TempDir work_;
  TempDir elsewhere_;
  std::unique_ptr<FileSystem> files_ = NewHostFileSystem(work_.path());
  std::unique_ptr<PathRules> paths_ = NewHostPathRules(*files_);
  std::unique_ptr<WritableFile> standard_output_ = NewHostStandardOutput();
};

TEST_F(FindConfigFileTest, CurrentDirectoryComesFirst) {
  WriteFileBytes(work_ / "clsc.cfg", "here");
  WriteFileBytes(elsewhere_ / "clsc.cfg", "there");
  // The bare name shows that the current directory won; a find along PATH would carry its
  // directory in front.
  EXPECT_EQ(Find(elsewhere_.path()), "clsc.cfg");
}

TEST_F(FindConfigFileTest, SearchesPathInOrderAndPassesOverDirectories) {
  TempDir first, second;
  MakeDirectory(first / "clsc.cfg");
  WriteFileBytes(second / "CLSC.CFG", "x");
  const char separator = kHostRules.list_separator;
  const std::string_view join = kHostRules.dir_separator;
  // The parentheses matter: a literal plus a char would be pointer arithmetic, so the separator
  // must first be joined to a std::string.
  const std::string path = "/no/such/dir" + (separator + first.path()) + separator + second.path();
  ConfigSearch search = Search(path);
  // `path` keeps the lower-case name that was tried, though the file was made as CLSC.CFG.
  // `host_path` below has the name on disk, except on hosts that keep a name as written.
  EXPECT_EQ(search.path, second.path() + std::string(join) + "clsc.cfg");
  EXPECT_EQ(search.host_path, second.path() + std::string(join) +
                                  (kHostRules.keeps_name_as_written ? "clsc.cfg" : "CLSC.CFG"));
  // An ASSERT, since the lines below index into the list.
  ASSERT_EQ(search.passed_over.size(), 3u);  // the current directory, then two of PATH
  EXPECT_EQ(search.passed_over[1].path, "/no/such/dir" + std::string(join) + "clsc.cfg");
  EXPECT_EQ(search.passed_over[2].path, first.path() + std::string(join) + "clsc.cfg");
  EXPECT_EQ(search.passed_over[2].why, "is a directory");
}

TEST_F(FindConfigFileTest, MatchesLetterCaseInTheCurrentDirectory) {
  WriteFileBytes(work_ / "Clsc.Cfg", "x");
  // The file on disk is "Clsc.Cfg", but the result is the name as tried.
  EXPECT_EQ(Find(std::nullopt), "clsc.cfg");
}

TEST_F(FindConfigFileTest, NothingFoundGivesTheEmptyText) {
  MakeDirectory(work_ / "clsc.cfg");
  // The directory named clsc.cfg is passed over both times: first with no PATH, then with a PATH
  // whose one directory holds no such file.
  EXPECT_EQ(Find(std::nullopt), "");
  EXPECT_EQ(Find(elsewhere_.path()), "");
}

// A FIFO or a link to a device is no configuration: passed over by the search,
// and refused at once should one take a regular file's place before the open.
TEST_F(FindConfigFileTest, OnlyARegularFileServes) {
  if (!MakeFifo(work_ / "clsc.cfg")) GTEST_SKIP() << "the host has no FIFOs";
  ASSERT_TRUE(LinkToDevice(elsewhere_ / "clsc.cfg"));
  // Opening a FIFO for reading can wait for a writer that never comes. The watchdog releases the
  // FIFO, so that such a wait does not hang the whole test run.
  const Watchdog watchdog("the search or the open of a FIFO named clsc.cfg",
                          [&] { ReleaseFifo(work_ / "clsc.cfg"); });
  ConfigSearch search = Search(elsewhere_.path());
  EXPECT_EQ(search.path, "");
  ASSERT_EQ(search.passed_over.size(), 2u);
  EXPECT_EQ(search.passed_over[0].why, "not a regular file");
  EXPECT_EQ(search.passed_over[1].why, "not a regular file");
  // Skips the search and hands both paths to the reader, as if the file had been swapped after the
  // search looked.
  for (const std::string& path : {work_ / "clsc.cfg", elsewhere_ / "clsc.cfg"}) {
    try {
      Read(path);
      // Reached only when the read returns; ADD_FAILURE lets the loop go on to the other path.
      ADD_FAILURE() << path << " was read";
    } catch (const RunError& error) {
      EXPECT_EQ(ReportText(error), "Runtime error 005 at 0001:0001.") << path;
    }
  }
}

}  // namespace
}  // namespace callerscope
