// The command line of the built program: its options, usage errors, quiet runs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/run_fixture.h"
#include "tests/support/target_program.h"

namespace callerscope {
namespace {

TEST(CommandLineTest, HelpAndVersionPrintAndExitZero) {
  TempDir empty;  // no clsc.cfg: a run would end with 1
  ProcessResult version = RunProcess({CALLERSCOPE_BINARY, "--version"}, empty.path(), {});
  EXPECT_EQ(version.exit_code, 0);
  // The GNU form: name and version, then the copyright and the licence.
  EXPECT_EQ(version.standard_output.rfind("callerscope 1.0\n"
                                          "Copyright (C) 2026 the Callerscope developers\n"
                                          "License: MIT",
                                          0),
            0u)
      << version.standard_output;
  EXPECT_EQ(version.standard_error, "");

  ProcessResult help = RunProcess({CALLERSCOPE_BINARY, "--help"}, empty.path(), {});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.standard_output.rfind("Usage: callerscope", 0), 0u) << help.standard_output;
  for (const char* word :
       {"clsc.cfg", "--quiet", "64", "255", "Reports and ideas: see the README"}) {
    EXPECT_NE(help.standard_output.find(word), std::string::npos) << word;
  }
  EXPECT_EQ(help.standard_error, "");
}

// Every line that is not console text: the one-line diagnostics.
bool OnlyDiagnosticLines(const std::string& standard_error) {
  for (size_t start = 0; start < standard_error.size();) {
    size_t end = standard_error.find('\n', start);
    if (end == std::string::npos) end = standard_error.size();
    if (standard_error.compare(start, 13, "callerscope: ") != 0) return false;
    start = end + 1;
  }
  return true;
}

// A board with one user and old lists in place, which a run would replace.
class PreparedBoard {
 public:
  // `to_standard_output`, when given, names a list that goes to the standard output.
  explicit PreparedBoard(std::optional<ListKind> to_standard_output = std::nullopt) {
    board_.WriteUsers({UserFields{}});
    if (to_standard_output) board_.SetListPath(*to_standard_output, "");
    board_.WriteConfig();
    for (ListKind kind : kListKinds) WriteFileBytes(board_.list_path(kind), "old list\r\n");
    users_ = ReadFileBytes(board_.users_path());
    userspb_ = ReadFileBytes(board_.userspb_path());
  }
  BoardFixture& board() { return board_; }
  bool UserBaseUnchanged() const {
    return ReadFileBytes(board_.users_path()) == users_ &&
           ReadFileBytes(board_.userspb_path()) == userspb_;
  }
  int ListsLeftAlone() const {
    int old = 0;
    for (ListKind kind : kListKinds) old += board_.List(kind) == "old list\r\n";
    return old;
  }

 private:
  BoardFixture board_;
  std::string users_, userspb_;
};

// Neither an option it does not know nor an operand starts a run: a path given
// here would otherwise be ignored and the search's clsc.cfg used, maybe another
// board's.
TEST(CommandLineTest, AnUnknownOptionOrAnOperandIsAUsageErrorAndTouchesNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string starts;  // the first line or two of standard error
  };
  const Case cases[] = {
      {{"-h"}, "callerscope: unknown option '-h'\n"},
      {{"-x", "users.bbs"}, "callerscope: unknown option '-x'\n"},
      {{"--quiet", "-v"}, "callerscope: unknown option '-v'\n"},
      {{"--help", "--bogus"}, "callerscope: unknown option '--bogus'\n"},
      {{"-"}, "callerscope: unknown option '-'\n"},
      {{"clsc.cfg"},
       "callerscope: unexpected argument 'clsc.cfg'\n"
       "clsc.cfg is not named on the command line: it is looked for in the current\n"},
      {{"users.bbs", "-x"}, "callerscope: unexpected argument 'users.bbs'\n"},
      {{"-q", ""}, "callerscope: unexpected argument ''\n"},
      {{"--", "clsc.cfg"}, "callerscope: unexpected argument 'clsc.cfg'\n"},
      {{"--", "--help"}, "callerscope: unexpected argument '--help'\n"},
      {{"--check", "--", "-q"}, "callerscope: unexpected argument '-q'\n"},
  };
  for (const Case& c : cases) {
    PreparedBoard prepared;
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), CALLERSCOPE_BINARY);
    // The operand names the board's own clsc.cfg, which a run would find too.
    for (std::string& arg : args) {
      if (arg == "clsc.cfg") arg = prepared.board().dir().path() + "/clsc.cfg";
    }
    std::string expected = c.starts;
    if (const size_t at = expected.find("'clsc.cfg'"); at != std::string::npos) {
      expected.replace(at, 10, "'" + prepared.board().dir().path() + "/clsc.cfg'");
    }
    const ProcessResult result = RunProcess(args, prepared.board().dir().path(), {});
    EXPECT_EQ(result.exit_code, 64) << expected;
    EXPECT_EQ(result.standard_output, "") << expected;
    EXPECT_EQ(result.standard_error.rfind(expected, 0), 0u) << result.standard_error;
    EXPECT_NE(result.standard_error.find("\nUsage: callerscope"), std::string::npos);
    EXPECT_EQ(result.standard_error.find("Callerscope v1.0"), std::string::npos);  // no banner
    EXPECT_EQ(prepared.ListsLeftAlone(), 4) << expected;
    EXPECT_TRUE(prepared.UserBaseUnchanged());
  }
}

TEST(CommandLineTest, DoubleDashAloneEndsTheOptionsOfARun) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{CALLERSCOPE_BINARY, "--"},
        std::vector<std::string>{CALLERSCOPE_BINARY, "-q", "--"}}) {
    PreparedBoard prepared;
    const ProcessResult result = RunProcess(args, prepared.board().dir().path(), {});
    EXPECT_EQ(result.exit_code, 0) << result.standard_error;
    EXPECT_EQ(prepared.ListsLeftAlone(), 0);
  }
}

// --help, --version and --check whose output cannot be written end as a list
// write would: one diagnostic line and exit code 101, never a silent 0; also a
// check that would end with another code (no clsc.cfg: 1).
TEST(CommandLineTest, OutputThatCannotBeWrittenEndsWith101) {
  struct Case {
    const char* option;
    const char* what;
    bool board;  // false: an empty directory
  };
  const Case cases[] = {{"--help", "the help text", true},
                        {"--version", "the version text", true},
                        {"--check", "the report of the check", true},
                        {"--check", "the report of the check", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.option) + (c.board ? " on a board" : " in an empty directory"));
    PreparedBoard prepared;
    TempDir empty;
    const ProcessResult result =
        RunProcess(WithRedirections(">/dev/full", {CALLERSCOPE_BINARY, c.option}),
                   c.board ? prepared.board().dir().path() : empty.path(), {});
    EXPECT_EQ(result.exit_code, 101);
    EXPECT_EQ(result.standard_error, std::string("callerscope: cannot write ") + c.what +
                                         " to the standard output: No space left on device\n");
    EXPECT_EQ(prepared.ListsLeftAlone(), 4);
  }
}

// The options that print, and what their diagnostic calls the output.
struct AskedFor {
  const char* option;
  const char* what;
};
const AskedFor kAskedFor[] = {{"--help", "the help text"},
                              {"--version", "the version text"},
                              {"--check", "the report of the check"}};

// Runs the program with its standard output a pipe whose reader has gone, and
// SIGPIPE at its default disposition, as a shell pipeline gives it: only the
// program's own handling keeps a write there from killing it.
ProcessResult RunIntoClosedPipe(const std::vector<std::string>& args,
                                const std::string& directory) {
  TempDir capture;
  const std::string err_path = capture / "err";
  TargetCommand command = ForTarget(args, InheritedEnvironment());
  const std::vector<char*> argv = ExecArray(command.argv), envp = ExecArray(command.environment);
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {};
  close(pipe_fds[0]);  // nobody reads
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    signal(SIGPIPE, SIG_DFL);
    const int null_fd = open("/dev/null", O_RDWR);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (null_fd < 0 || err < 0 || chdir(directory.c_str()) != 0) _exit(127);
    dup2(null_fd, 0);
    dup2(pipe_fds[1], 1);
    dup2(err, 2);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(pipe_fds[1]);
  ProcessResult result;
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return result;
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.standard_error = ReadFileBytes(err_path);
  return result;
}

// `callerscope --help | head -0`: the reader has gone, and the output that
// cannot be written is 101 and the diagnostic, never the end by SIGPIPE.
TEST(CommandLineTest, OutputIntoAPipeWhoseReaderHasGoneEndsWith101) {
  for (const AskedFor& c : kAskedFor) {
    SCOPED_TRACE(c.option);
    PreparedBoard prepared;
    const ProcessResult result =
        RunIntoClosedPipe({CALLERSCOPE_BINARY, c.option}, prepared.board().dir().path());
    EXPECT_EQ(result.exit_code, 101);
    EXPECT_EQ(result.standard_error, std::string("callerscope: cannot write ") + c.what +
                                         " to the standard output: Broken pipe\n");
    EXPECT_EQ(prepared.ListsLeftAlone(), 4);
  }
}

// Output that only partly reaches the file is a failure: the file size limit
// (with SIGXFSZ ignored) lets 112 bytes more into a file of 400, the write of
// the rest fails, and the diagnostic says how far it came.
TEST(CommandLineTest, OutputWrittenOnlyInPartEndsWith101) {
  for (const AskedFor& c : kAskedFor) {
    SCOPED_TRACE(c.option);
    PreparedBoard prepared;
    const std::string& directory = prepared.board().dir().path();
    const ProcessResult whole = RunProcess({CALLERSCOPE_BINARY, c.option}, directory, {});
    ASSERT_EQ(whole.exit_code, 0);
    ASSERT_GT(whole.standard_output.size(), 112u);
    TempDir capture;
    const std::string out = capture / "out";
    const std::string before(400, 'x');
    WriteFileBytes(out, before);
    std::vector<std::string> shell = {
        "/bin/sh", "-c", "ulimit -f 1 && trap '' XFSZ && exec \"$@\" >>'" + out + "'", "sh"};
    const std::vector<std::string> command = ForTarget({CALLERSCOPE_BINARY, c.option}).argv;
    shell.insert(shell.end(), command.begin(), command.end());
    const ProcessResult result = RunProcess(shell, directory, {});
    EXPECT_EQ(result.exit_code, 101);
    EXPECT_EQ(result.standard_error, std::string("callerscope: cannot write ") + c.what +
                                         " to the standard output (112 of " +
                                         std::to_string(whole.standard_output.size()) +
                                         " bytes written): File too large\n");
    EXPECT_EQ(ReadFileBytes(out), before + whole.standard_output.substr(0, 112));
    EXPECT_EQ(prepared.ListsLeftAlone(), 4);
  }
}

// `--check 1<>USERS.BBS`: the report would overwrite the user base, so it is a
// write that cannot be made: 101 and the diagnostic, and every input unchanged.
TEST(CommandLineTest, TheCheckNeverWritesItsReportIntoAnInput) {
  struct Case {
    const char* redirection;
    const char* input;
  } cases[] = {{"1<>bbs/USERS.BBS", "USERS.BBS"},
               {">>bbs/USERSPB.BBS", "USERSPB.BBS"},
               {"1<>clsc.cfg", "the clsc.cfg in use"}};
  for (const Case& c : cases) {
    PreparedBoard prepared;
    const std::string config = ReadFileBytes(prepared.board().dir() / "clsc.cfg");
    const ProcessResult result =
        RunProcess(WithRedirections(c.redirection, {CALLERSCOPE_BINARY, "--check"}),
                   prepared.board().dir().path(), {});
    EXPECT_EQ(result.exit_code, 101) << c.redirection;
    EXPECT_EQ(result.standard_error,
              std::string("callerscope: the report of the check is not written to the standard "
                          "output: it is ") +
                  c.input + ", which the run reads\n");
    EXPECT_TRUE(prepared.UserBaseUnchanged()) << c.redirection;
    EXPECT_EQ(ReadFileBytes(prepared.board().dir() / "clsc.cfg"), config) << c.redirection;
  }
}

// The dry check prints what it found and touches no list, whatever the board.
TEST(CommandLineTest, CheckWritesNothing) {
  PreparedBoard prepared;
  ProcessResult result =
      RunProcess({CALLERSCOPE_BINARY, "--check"}, prepared.board().dir().path(), {});
  EXPECT_EQ(result.exit_code, 0) << result.standard_output;
  EXPECT_NE(result.standard_output.find(": replaced when the run completes\n"), std::string::npos)
      << result.standard_output;
  EXPECT_TRUE(result.standard_output.ends_with(
      "Result\n  a run would complete, as far as can be known without writing\n"));
  EXPECT_EQ(result.standard_error, "");
  EXPECT_EQ(prepared.ListsLeftAlone(), 4);
  EXPECT_TRUE(prepared.UserBaseUnchanged());

  prepared.board().TruncateUsersPb(0);
  result = RunProcess({CALLERSCOPE_BINARY, "--check"}, prepared.board().dir().path(), {});
  EXPECT_EQ(result.exit_code, 100);  // as the run would end
  EXPECT_NE(result.standard_output.find("a run ends with Runtime error 100 at 0003:0003."),
            std::string::npos);
  EXPECT_EQ(prepared.ListsLeftAlone(), 4);
}

TEST(CommandLineTest, QuietRunsShowNoConsoleTextAndKeepReportAndExitCode) {
  {  // A whole run, once with each spelling.
    for (const char* option : {"--quiet", "-q"}) {
      PreparedBoard prepared;
      const ProcessResult result =
          RunProcess({CALLERSCOPE_BINARY, option}, prepared.board().dir().path(), {});
      EXPECT_EQ(result.exit_code, 0) << option;
      EXPECT_EQ(result.standard_output, "") << option;
      EXPECT_EQ(result.standard_error, "") << option;
      EXPECT_EQ(prepared.ListsLeftAlone(), 0) << option;
      EXPECT_NE(prepared.board().List(ListKind::kAllCards).find("S  T  A  T  I  S  T  I  C  S"),
                std::string::npos);
      EXPECT_TRUE(prepared.UserBaseUnchanged());
    }
  }
  {  // The report line of a runtime error, and nothing else.
    PreparedBoard prepared;
    prepared.board().TruncateUsersPb(0);
    const ProcessResult result =
        RunProcess({CALLERSCOPE_BINARY, "--quiet"}, prepared.board().dir().path(), {});
    EXPECT_EQ(result.exit_code, 100);
    EXPECT_EQ(result.standard_output, "Runtime error 100 at 0003:0003.\n");
    EXPECT_TRUE(OnlyDiagnosticLines(result.standard_error)) << result.standard_error;
  }
  {  // A list on standard output: its bytes alone.
    PreparedBoard prepared(ListKind::kAllLines);
    const ProcessResult result =
        RunProcess({CALLERSCOPE_BINARY, "-q"}, prepared.board().dir().path(), {});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.standard_error, "");
    EXPECT_NE(result.standard_output.find("Last Call"), std::string::npos);
    EXPECT_EQ(result.standard_output.find("Working"), std::string::npos);
  }
  {  // The early ends.
    TempDir empty;
    const ProcessResult no_config = RunProcess({CALLERSCOPE_BINARY, "-q"}, empty.path(), {});
    EXPECT_EQ(no_config.exit_code, 1);
    EXPECT_EQ(no_config.standard_output, "");
    EXPECT_TRUE(OnlyDiagnosticLines(no_config.standard_error)) << no_config.standard_error;

    PreparedBoard prepared;
    std::remove(prepared.board().userspb_path().c_str());
    const ProcessResult missing =
        RunProcess({CALLERSCOPE_BINARY, "-q"}, prepared.board().dir().path(), {});
    EXPECT_EQ(missing.exit_code, 2);
    EXPECT_EQ(missing.standard_output, "");
    EXPECT_TRUE(OnlyDiagnosticLines(missing.standard_error)) << missing.standard_error;
    EXPECT_EQ(prepared.ListsLeftAlone(), 4);
  }
}

// With 2>&1 the report stands after everything the console showed.
TEST(CommandLineTest, ReportFollowsTheConsoleTextInOneStream) {
  BoardFixture board;
  std::vector<UserFields> users(50);
  for (size_t i = 0; i < users.size(); ++i) users[i].name = "User " + std::to_string(100 + i);
  board.WriteUsers(users);
  board.TruncateUsersPb(40);
  board.config_lines[2] = "1";
  board.WriteConfig();
  ProcessResult result = RunProcess({CALLERSCOPE_BINARY}, board.dir().path(), {}, true);
  EXPECT_EQ(result.exit_code, 100);
  // The console text, then the report, then the diagnostic line.
  const std::string report = "Runtime error 100 at 0003:0003.\n";
  const size_t at = result.standard_output.rfind(report);
  ASSERT_NE(at, std::string::npos) << result.standard_output;
  EXPECT_TRUE(result.standard_output.substr(at + report.size())
                  .starts_with("callerscope: runtime error 100: cannot read USERSPB.BBS "))
      << result.standard_output;
  EXPECT_LT(result.standard_output.find("User 139\n"), at);
  EXPECT_NE(result.standard_output.find("User 139\n"), std::string::npos);
}

// A list on standard output whose reader has gone: the run ends with error 101
// instead of being killed by the broken pipe.
TEST(CommandLineTest, ClosedPipeOnStandardOutputIsAWriteError) {
  BoardFixture board;
  std::vector<UserFields> users(300);
  for (size_t i = 0; i < users.size(); ++i) users[i].name = "User " + std::to_string(i);
  board.WriteUsers(users);
  board.SetListPath(ListKind::kAllCards, "");  // AllCards to standard output
  board.WriteConfig();
  const std::string users_bytes = ReadFileBytes(board.users_path());

  const ProcessResult result = RunIntoClosedPipe({CALLERSCOPE_BINARY}, board.dir().path());
  EXPECT_EQ(result.exit_code, 101);
  EXPECT_EQ(ReadFileBytes(board.users_path()), users_bytes);
}

}  // namespace
}  // namespace callerscope
