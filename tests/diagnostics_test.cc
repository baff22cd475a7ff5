// The diagnostic line on standard error: for every early end and for every file and
// operation a runtime error can name, the line says what failed, where, which line
// of clsc.cfg it came from and the host's reason. The report line and the exit
// code stay as they were.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/run_driver.h"
#include "console/console.h"
#include "platform/clock.h"
#include "platform/host.h"
#include "platform/paths.h"
#include "testing/boards.h"
#include "testing/fixed_clock.h"
#include "testing/memory_file_system.h"
#include "testing/memory_run.h"
#include "tests/support/host_rules.h"
#include "tools/record_writer.h"

namespace callerscope {
namespace {

// Only the names are set here; the other fields keep the defaults of UserFields. The count matters
// more than the contents: the rows about a short USERSPB.BBS expect the text "USERS.BBS holds 2",
// so a third user here would break them.
std::vector<UserFields> TwoUsers() {
  std::vector<UserFields> users(2);
  users[0].name = "Anna Zorro";
  users[1].name = "Jane Doe";
  return users;
}

// One row of the table. Rows are filled by position, so a new field belongs at the end, with a
// default, or every row has to change. The last two fields have defaults because few rows need
// them.
struct Case {
  const char* what;
  std::vector<std::string> lines;  // clsc.cfg; empty: no clsc.cfg at all
  // Left as {} where the board itself causes the outcome. The test takes `at` 0 to mean that no
  // fault was asked for, and then does not check that one was made.
  Fault fault;
  int exit_code;
  // Written with a final "\n", which the test exchanges for the host's line end before it
  // compares. Empty means more than "no report": the standard output must then hold nothing at
  // all.
  std::string report;      // on the standard output, after any list there
  std::string diagnostic;  // the whole of the standard error
  // How much of USERSPB.BBS is kept, at 711 bytes a record. The default of 1422 covers both users;
  // 711 + 300 = 1011 leaves one whole record and 300 bytes, the very figures that row's diagnostic
  // quotes; 0 leaves an empty file.
  size_t userspb_bytes = 2 * 711;
  // The PATH that the run searches after its own directory, with places separated by colons:
  // "/opt/bbs:/nodir" gives the two further places that the diagnostic lists, in that order.
  std::optional<std::string> path_variable = std::nullopt;
};

std::vector<std::string> Lines(int line, std::string value) {
  if (line == 0) return BoardConfigLines();
  return BoardConfigLines({{line, std::move(value)}});
}

// A fault for one kind of operation on one path. `at` counts only the operations that match both,
// and the run opens each user file twice: first to see that it exists, then to read it. Refusing
// the first open of USERSPB.BBS therefore gives the early end 2 with "not found", and refusing the
// second gives runtime error 005 at 0003:0001.
Fault On(HostOp op, std::string path, int error, std::string reason, uint64_t at = 1) {
  Fault fault;
  fault.at = at;
  fault.only = op;
  fault.on = std::move(path);
  // The number an open or a lookup is reported with, as are the closes of the input files. Failing
  // reads come out as 100 and failing writes or closes of a list as 101, whatever is given here,
  // so those rows expect an exit code other than `error`.
  fault.error = error;
  // The host's own words, which the diagnostic repeats at its end, or in brackets after a place
  // that was searched.
  fault.reason = std::move(reason);
  return fault;
}

// The fault of every such operation, however often the run makes it, as a
// directory without read permission gives.
Fault Always(Fault fault) {
  fault.sticky = true;
  return fault;
}

const std::string kOrigin6 = " (line 6 of clsc.cfg, \"lists/ALLCARDS.TXT\")";

std::vector<Case> Cases() {
  const std::string kFive = " (line 5 of clsc.cfg, SystemPath \"bbs\")";
  // Take care with escapes when adding rows. A \x escape swallows every hex digit after it, so the
  // character that follows one must not be a digit or a letter from A to F; the rows here have a
  // slash, a bracket or the end of the literal there. A value with a NUL byte needs its length, as
  // in std::string("\0ALL.TXT", 8), one byte and seven letters; without the length the string
  // would be empty.
  return {
      {"a run that completes says nothing itself", Lines(0, ""), {}, 0, "", ""},
      {"no clsc.cfg anywhere",
       {},
       {},
       1,
       "",
       "callerscope: no clsc.cfg found; looked at clsc.cfg (no such file), "
       "/opt/bbs/clsc.cfg (is a directory), /nodir/clsc.cfg (no directory /nodir)\n",
       2,
       "/opt/bbs:/nodir"},
      // A name longer than any directory holds is a refusal, as the host gives it.
      {"a place on PATH whose name is too long",
       {},
       {},
       1,
       "",
       "callerscope: no clsc.cfg found; looked at clsc.cfg (no such file), /" +
           std::string(256, 'N') + "/clsc.cfg (File name too long)\n",
       2,
       "/" + std::string(256, 'N')},
      {"a place on PATH whose lookup fails with an I/O error",
       {},
       Always(On(HostOp::kLookup, "/opt/bbs/clsc.cfg", 5, "Input/output error")),
       1,
       "",
       "callerscope: no clsc.cfg found; looked at clsc.cfg (no such file), "
       "/opt/bbs/clsc.cfg (Input/output error), /nodir/clsc.cfg (no directory /nodir)\n",
       2,
       "/opt/bbs:/nodir"},
      {"the user files' directory failing its lookup with an I/O error", Lines(0, ""),
       Always(On(HostOp::kLookup, "/board/bbs", 5, "Input/output error")), 2, "",
       "callerscope: USERS.BBS not found: bbs/users.bbs: Input/output error" + kFive + "\n"},
      {"a list failing its lookup with an I/O error", Lines(0, ""),
       Always(On(HostOp::kLookup, "/board/lists/ALLCARDS.TXT", 5, "Input/output error")), 5,
       "Runtime error 005 at 0004:0001.\n",
       "callerscope: runtime error 005: cannot create the AllCards list lists/ALLCARDS.TXT" +
           kOrigin6 + ": Input/output error\n"},
      {"USERS.BBS missing",
       Lines(5, "nobbs"),
       {},
       2,
       "",
       "callerscope: USERS.BBS not found: nobbs/users.bbs: no directory nobbs"
       " (line 5 of clsc.cfg, SystemPath \"nobbs\")\n"},
      {"line 5 that ends with a backslash, quoted as written",
       Lines(5, "nobbs\\"),
       {},
       2,
       "",
       "callerscope: USERS.BBS not found: nobbs/users.bbs: no directory nobbs"
       " (line 5 of clsc.cfg, SystemPath \"nobbs\\\")\n"},
      {"line 5 with a byte of code page 437, shown once converted",
       Lines(5, "caf\x82"),
       {},
       2,
       "",
       "callerscope: USERS.BBS not found: caf\u00E9/users.bbs: no directory caf\u00E9"
       " (line 5 of clsc.cfg, SystemPath \"caf\u00E9\")\n"},
      {"an empty line 5",
       Lines(5, ""),
       {},
       2,
       "",
       "callerscope: USERS.BBS not found: /users.bbs: No such file or directory"
       " (line 5 of clsc.cfg, SystemPath empty: the root directory)\n"},
      {"a trailing blank on line 5",
       Lines(5, "bbs "),
       {},
       2,
       "",
       "callerscope: USERS.BBS not found: bbs /users.bbs: no directory bbs "
       " (line 5 of clsc.cfg, SystemPath \"bbs \")\n"},
      {"USERSPB.BBS unreadable", Lines(0, ""),
       On(HostOp::kOpenForReading, "/board/bbs/USERSPB.BBS", 5, "Permission denied"), 2, "",
       "callerscope: USERSPB.BBS not found: bbs/USERSPB.BBS: Permission denied" + kFive + "\n"},
      {"clsc.cfg refused at its open", Lines(0, ""),
       On(HostOp::kOpenForReading, "/board/clsc.cfg", 5, "Permission denied"), 5,
       "Runtime error 005 at 0001:0001.\n",
       "callerscope: runtime error 005: cannot open clsc.cfg clsc.cfg: Permission denied\n"},
      {"clsc.cfg failing at its read", Lines(0, ""),
       On(HostOp::kRead, "/board/clsc.cfg", 5, "Input/output error"), 100,
       "Runtime error 100 at 0001:0003.\n",
       "callerscope: runtime error 100: cannot read clsc.cfg clsc.cfg: Input/output error\n"},
      {"clsc.cfg failing at its close", Lines(0, ""),
       On(HostOp::kClose, "/board/clsc.cfg", 5, "Input/output error"), 5,
       "Runtime error 005 at 0001:0005.\n",
       "callerscope: runtime error 005: cannot close clsc.cfg clsc.cfg: Input/output error\n"},
      {"USERS.BBS refused when opened for the run", Lines(0, ""),
       On(HostOp::kOpenForReading, "/board/bbs/USERS.BBS", 4, "Too many open files", 2), 4,
       "Runtime error 004 at 0002:0001.\n",
       "callerscope: runtime error 004: cannot open USERS.BBS bbs/USERS.BBS" + kFive +
           ": Too many open files\n"},
      {"USERS.BBS failing at a read", Lines(0, ""),
       On(HostOp::kRead, "/board/bbs/USERS.BBS", 5, "Input/output error"), 100,
       "Runtime error 100 at 0002:0003.\n",
       "callerscope: runtime error 100: cannot read USERS.BBS bbs/USERS.BBS" + kFive +
           ": Input/output error\n"},
      {"USERS.BBS failing at its close", Lines(0, ""),
       On(HostOp::kClose, "/board/bbs/USERS.BBS", 5, "Input/output error", 2), 5,
       "Runtime error 005 at 0002:0005.\n",
       "callerscope: runtime error 005: cannot close USERS.BBS bbs/USERS.BBS" + kFive +
           ": Input/output error\n"},
      {"USERSPB.BBS refused when opened for the run", Lines(0, ""),
       On(HostOp::kOpenForReading, "/board/bbs/USERSPB.BBS", 5, "Permission denied", 2), 5,
       "Runtime error 005 at 0003:0001.\n",
       "callerscope: runtime error 005: cannot open USERSPB.BBS bbs/USERSPB.BBS" + kFive +
           ": Permission denied\n"},
      {"USERSPB.BBS shorter than USERS.BBS",
       Lines(0, ""),
       {},
       100,
       "Runtime error 100 at 0003:0003.\n",
       "callerscope: runtime error 100: cannot read USERSPB.BBS bbs/USERSPB.BBS" + kFive +
           ": USERSPB.BBS holds 1 whole record and 300 bytes; USERS.BBS holds 2: repair the user "
           "base with the board's own tool, or restore both files from a backup\n",
       711 + 300},
      {"USERSPB.BBS empty",
       Lines(0, ""),
       {},
       100,
       "Runtime error 100 at 0003:0003.\n",
       "callerscope: runtime error 100: cannot read USERSPB.BBS bbs/USERSPB.BBS" + kFive +
           ": USERSPB.BBS holds 0 whole records; USERS.BBS holds 2: repair the user base with "
           "the board's own tool, or restore both files from a backup\n",
       0},
      {"USERSPB.BBS failing at its close", Lines(0, ""),
       On(HostOp::kClose, "/board/bbs/USERSPB.BBS", 5, "Input/output error", 2), 5,
       "Runtime error 005 at 0003:0005.\n",
       "callerscope: runtime error 005: cannot close USERSPB.BBS bbs/USERSPB.BBS" + kFive +
           ": Input/output error\n"},
      {"a list in a missing directory",
       Lines(6, "nodir/ALLCARDS.TXT"),
       {},
       3,
       "Runtime error 003 at 0004:0001.\n",
       "callerscope: runtime error 003: cannot create the AllCards list nodir/ALLCARDS.TXT"
       " (line 6 of clsc.cfg, \"nodir/ALLCARDS.TXT\"): no directory nodir\n"},
      {"a list over USERS.BBS",
       Lines(7, "BBS\\users.bbs"),
       {},
       5,
       "Runtime error 005 at 0005:0001.\n",
       "callerscope: runtime error 005: cannot create the NewCards list bbs/USERS.BBS"
       " (line 7 of clsc.cfg, \"BBS\\users.bbs\"): it is USERS.BBS, which the run reads\n"},
      {"a list over clsc.cfg",
       Lines(9, "CLSC.CFG"),
       {},
       5,
       "Runtime error 005 at 0007:0001.\n",
       "callerscope: runtime error 005: cannot create the NewLines list clsc.cfg"
       " (line 9 of clsc.cfg, \"CLSC.CFG\"): it is the clsc.cfg in use, which the run reads\n"},
      {"a list that is a directory",
       Lines(8, "lists"),
       {},
       5,
       "Runtime error 005 at 0006:0001.\n",
       "callerscope: runtime error 005: cannot create the AllLines list lists"
       " (line 8 of clsc.cfg, \"lists\"): Is a directory\n"},
      {"a list line with no name before a NUL byte",
       Lines(8, std::string("\0ALL.TXT", 8)),
       {},
       2,
       "Runtime error 002 at 0006:0001.\n",
       "callerscope: runtime error 002: cannot create the AllLines list (no path)"
       " (line 8 of clsc.cfg, \" ALL.TXT\"): the path is empty\n"},
      // A path that would retitle the window and clear the screen, and a byte of
      // code page 437 above 127: glyphs in UTF-8, not one raw control byte.
      {"a list path holding escape sequences",
       Lines(6, "nodir\x1B]0;owned\x07\x1B[2J\x84/A.TXT"),
       {},
       3,
       "Runtime error 003 at 0004:0001.\n",
       "callerscope: runtime error 003: cannot create the AllCards list"
       " nodir\xE2\x86\x90]0;owned\xE2\x80\xA2\xE2\x86\x90[2J\xC3\xA4/A.TXT"
       " (line 6 of clsc.cfg, "
       "\"nodir\xE2\x86\x90]0;owned\xE2\x80\xA2\xE2\x86\x90[2J\xC3\xA4/A.TXT\"):"
       " no directory nodir\xE2\x86\x90]0;owned\xE2\x80\xA2\xE2\x86\x90[2J\xC3\xA4\n"},
      // DEL acts on some terminals too: it is its glyph, never the raw byte.
      {"a list path holding DEL",
       Lines(6, "nodir\x7F/A.TXT"),
       {},
       3,
       "Runtime error 003 at 0004:0001.\n",
       "callerscope: runtime error 003: cannot create the AllCards list nodir\xE2\x8C\x82/A.TXT"
       " (line 6 of clsc.cfg, \"nodir\xE2\x8C\x82/A.TXT\"): no directory nodir\xE2\x8C\x82\n"},
      // The user files' path is shown as every other path is.
      {"a SystemPath holding an escape sequence",
       Lines(5, "nobbs\x1B[7m"),
       {},
       2,
       "",
       "callerscope: USERS.BBS not found: nobbs\xE2\x86\x90[7m/users.bbs: no directory "
       "nobbs\xE2\x86\x90[7m (line 5 of clsc.cfg, SystemPath \"nobbs\xE2\x86\x90[7m\")\n"},
      {"a list directory that cannot be read", Lines(9, "lists/newlines.txt"),
       Always(On(HostOp::kReadDirectory, "/board/lists", 5, "Permission denied")), 5,
       "Runtime error 005 at 0004:0001.\n",
       "callerscope: runtime error 005: cannot create the AllCards list lists/ALLCARDS.TXT" +
           kOrigin6 + ": Permission denied\n"},
      {"a list failing at a write", Lines(0, ""),
       On(HostOp::kWrite, "/board/lists/NEWLINES.TXT", 5, "No space left on device"), 101,
       "Runtime error 101 at 0007:0005.\n",
       "callerscope: runtime error 101: cannot close the NewLines list lists/NEWLINES.TXT"
       " (line 9 of clsc.cfg, \"lists/NEWLINES.TXT\"): No space left on device\n"},
      {"a list failing at its close", Lines(0, ""),
       On(HostOp::kClose, "/board/lists/NEWCARDS.TXT", 5, "Input/output error"), 101,
       "Runtime error 101 at 0005:0005.\n",
       "callerscope: runtime error 101: cannot close the NewCards list lists/NEWCARDS.TXT"
       " (line 7 of clsc.cfg, \"lists/NEWCARDS.TXT\"): Input/output error\n"},
      {"the standard output failing under a list", Lines(6, ""),
       On(HostOp::kWrite, "-", 5, "Broken pipe"), 101, "Runtime error 101 at 0004:0005.\n",
       "callerscope: runtime error 101: cannot close the AllCards list standard output"
       " (line 6 of clsc.cfg, empty: the standard output): Broken pipe\n"},
  };
}

// Each row gets a fresh file system and console, so nothing carries over from one to the next. The
// checks are EXPECTs, so a failing row does not keep the later ones from running.
TEST(DiagnosticTest, EveryEarlyEndAndErrorLocationExplainsItself) {
  for (const Case& c : Cases()) {
    // Adds the row's description to each failure, which would otherwise show only the line in this
    // loop.
    SCOPED_TRACE(c.what);
    MemoryFileSystem files("/board");
    files.AddFile(kBoardUsers, UsersFileBytes(TwoUsers()));
    // substr takes at most what is there, so a count beyond the end keeps the whole file.
    files.AddFile(kBoardUsersPb, UsersPbFileBytes(TwoUsers()).substr(0, c.userspb_bytes));
    files.AddDirectory("/board/lists");
    // A directory with the name of the configuration file, so that the search of PATH meets
    // something by that name that it cannot use. It shows only in rows that have no clsc.cfg and
    // name /opt/bbs.
    files.AddDirectory("/opt/bbs/clsc.cfg");
    if (!c.lines.empty()) AddBoardConfig(files, c.lines);
    files.InjectFault(c.fault);
    Console console;
    EXPECT_EQ(RunInMemory(files, console, c.path_variable), c.exit_code);
    std::string report = c.report;
    // The guard is needed: on an empty string size() - 1 wraps round and replace would throw
    // std::out_of_range.
    if (!report.empty()) report.replace(report.size() - 1, 1, kHostRules.line_end);
    // Only the end is compared, since a list sent to the standard output may stand before the
    // report. An empty report would match any output, hence the stricter check that follows.
    EXPECT_TRUE(files.standard_output_bytes().ends_with(report)) << files.standard_output_bytes();
    if (c.report.empty()) {
      EXPECT_EQ(files.standard_output_bytes(), "");
    }
    std::string diagnostic = c.diagnostic;
    if (!diagnostic.empty()) diagnostic.replace(diagnostic.size() - 1, 1, kHostRules.line_end);
    // Compared whole, so a second line or a stray message fails the row as well.
    EXPECT_EQ(files.standard_error_bytes(), diagnostic);
    // Guards the table itself: a mistyped path or too high an `at` would leave the fault unmade,
    // and the row would no longer test what it describes.
    if (c.fault.at != 0) {
      EXPECT_TRUE(files.faulted().has_value()) << "the fault was never made";
    }
  }
}

}  // namespace
}  // namespace callerscope
