// Every file operation of a run, made to fail in turn: on a few small boards in
// memory, a clean run counts the operations; then, for each kind of fault and each
// K, the run is repeated with the K-th operation failing. Whatever fails, the user
// base and the configuration are never opened for writing or changed, every list
// file holds what it held before the run or the clean run's whole list (those of
// the earlier lines first), no temporary file is left, the report names the file
// and the operation that failed, and exit 0 comes only with the clean run's lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/run_driver.h"
#include "console/console.h"
#include "console/plain_lines_backend.h"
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

const std::string kUsers(kBoardUsers);
const std::string kUsersPb(kBoardUsersPb);
const std::string kConfig(kBoardConfig);
const std::string kStandardOutput = "-";

std::vector<UserFields> Users(int count) {
  std::vector<UserFields> users(count);
  for (int k = 0; k < count; ++k) {
    users[k].name =
        "User " + std::string(1, static_cast<char>('A' + (k * 7) % 26)) + std::to_string(count - k);
    users[k].first_date = k % 3 == 0 ? "12-20-26" : "01-01-96";
    users[k].minutes_online = static_cast<uint16_t>(k);
  }
  return users;
}

struct Board {
  const char* name;
  std::vector<UserFields> users;
  char sort_mode;
  // Lines 6 to 9 as written in clsc.cfg, and the whole path each names ("-": the
  // standard output), letter case as the lists end up with it.
  std::vector<std::string> list_lines;
  std::vector<std::string> list_paths;
  std::map<std::string, std::string> existing;  // files there before the run
  bool named_new_files = false;  // new files under a temporary name, as without O_TMPFILE

  bool IsList(const std::string& path) const {
    return std::find(list_paths.begin(), list_paths.end(), path) != list_paths.end();
  }
};

std::vector<Board> Boards() {
  const std::vector<std::string> standard_lines = {"lists/ALLCARDS.TXT", "lists\\NewCards.txt",
                                                   "C:lists\\ALLLINES.TXT", "lists/NEWLINES.TXT"};
  const std::vector<std::string> standard_paths = {
      "/board/lists/ALLCARDS.TXT", "/board/lists/NewCards.txt", "/board/lists/ALLLINES.TXT",
      "/board/lists/newlines.txt"};
  const std::map<std::string, std::string> old_lists = {
      {"/board/lists/ALLCARDS.TXT", "the old cards\r\n"},
      {"/board/lists/newlines.txt", "an old list of new users\r\n"}};
  return {
      {"standard",
       Users(5),
       '2',
       standard_lines,
       standard_paths,
       {{"/board/lists/newlines.txt", "an old list of new users\r\n"}}},
      {"new files under temporary names", Users(5), '2', standard_lines, standard_paths, old_lists,
       true},
      {"record order",
       Users(70),
       '1',
       standard_lines,
       {"/board/lists/ALLCARDS.TXT", "/board/lists/NewCards.txt", "/board/lists/ALLLINES.TXT",
        "/board/lists/NEWLINES.TXT"},
       {}},
      {"lists on standard output",
       Users(4),
       '2',
       {"", "lists/NEWCARDS.TXT", "", "lists/NEWLINES.TXT"},
       {"-", "/board/lists/NEWCARDS.TXT", "-", "/board/lists/NEWLINES.TXT"},
       {}},
      {"two lists sharing a file",
       Users(4),
       '2',
       {"lists/ALLCARDS.TXT", "lists/NEWCARDS.TXT", "lists/Lines.txt", "LISTS/LINES.TXT"},
       {"/board/lists/ALLCARDS.TXT", "/board/lists/NEWCARDS.TXT", "/board/lists/Lines.txt",
        "/board/lists/Lines.txt"},
       {}},
      {"a list naming USERS.BBS",
       Users(3),
       '2',
       {"lists/ALLCARDS.TXT", "bbs/users.bbs", "lists/ALLLINES.TXT", "lists/NEWLINES.TXT"},
       {"/board/lists/ALLCARDS.TXT", kUsers, "/board/lists/ALLLINES.TXT",
        "/board/lists/NEWLINES.TXT"},
       {}},
  };
}

struct Outcome {
  int exit_code = -1;
  std::string standard_output;
  std::string standard_error;  // the console's plain lines, when the run had them
  uint64_t standard_error_writes = 0;
  std::map<std::string, std::string> files;  // every file after the run
  std::optional<MemoryFileSystem::Operation> faulted;
  std::vector<MemoryFileSystem::Open> opens;
  std::vector<MemoryFileSystem::Operation> operations;
  uint64_t counted = 0;  // operations of the kind the fault counts
};

// What looks at the files right before one operation of a run.
using Observer = std::function<void(const MemoryFileSystem&)>;
struct Observation {
  uint64_t at = 0;  // the operation (from 1); 0: none
  Observer observe;
};

// How the run's console is set up: none (the model only), or plain lines on the
// in-memory standard error, taking the break that a blocked operation raised.
struct ConsoleSetup {
  bool plain_lines = false;
  MemoryFileSystem::StreamFault standard_error_fault = MemoryFileSystem::StreamFault::kNone;
  uint64_t fault_from = 1;
};

Outcome RunBoard(const Board& board, const Fault& fault, const ConsoleSetup& setup = {},
                 const Observation& observation = {}) {
  MemoryFileSystem files("/board");
  files.AddFile(kUsers, UsersFileBytes(board.users));
  files.AddFile(kUsersPb, UsersPbFileBytes(board.users));
  files.AddDirectory("/board/lists");
  std::string config;
  for (const std::string& line :
       {std::string("Jane Doe"), std::string("Harbour Lights BBS"), std::string(1, board.sort_mode),
        std::string("30"), std::string("bbs")}) {
    config += line + "\r\n";
  }
  for (const std::string& line : board.list_lines) config += line + "\r\n";
  config += "1\r\n";
  files.AddFile(kConfig, config);
  for (const auto& [path, bytes] : board.existing) files.AddFile(path, bytes);
  files.SetNewFilesNamed(board.named_new_files);
  if (observation.at != 0) {
    files.BeforeOperation(observation.at, [&files, &observation] { observation.observe(files); });
  }

  files.InjectFault(fault);
  files.SetStandardErrorFault(setup.standard_error_fault, setup.fault_from);
  Outcome outcome;
  if (setup.plain_lines) {
    std::unique_ptr<WritableFile> stream = files.StandardError();
    StandardError standard_error(*stream);
    Console console(std::make_unique<PlainLinesBackend>(
                        [&](std::string_view bytes) { standard_error.Write(bytes); }),
                    [&files] { return files.TakeBreak(); });
    outcome.exit_code =
        RunInMemory(files, console, std::nullopt, kRunNow, nullptr, &standard_error);
  } else {
    Console console;
    outcome.exit_code = RunInMemory(files, console);
  }
  outcome.standard_output = files.standard_output_bytes();
  outcome.standard_error = files.standard_error_bytes();
  outcome.standard_error_writes = files.standard_error_writes();
  for (const std::string& path : files.Files()) outcome.files[path] = files.Contents(path);
  outcome.faulted = files.faulted();
  outcome.opens = files.opens();
  outcome.operations = files.operations();
  for (const MemoryFileSystem::Operation& op : files.operations()) {
    if (!fault.only || op.op == *fault.only) ++outcome.counted;
  }
  return outcome;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// True when `faulted` is `path` itself or a directory on its way, ignoring case
// (the letter-case search looks at names as written before it finds the entry).
bool OnTheWayTo(const std::string& faulted, const std::string& path) {
  const std::string f = Lower(faulted), p = Lower(path);
  return f == p || f == "/" ||
         (p.size() > f.size() && p.compare(0, f.size(), f) == 0 && p[f.size()] == '/');
}

bool IsPrefix(const std::string& prefix, const std::string& whole) {
  return whole.compare(0, prefix.size(), prefix) == 0 && prefix.size() <= whole.size();
}

// The path that the SSSS of a report names on this board.
std::string PathOfFile(const Board& board, int file) {
  if (file == 1) return kConfig;
  if (file == 2) return kUsers;
  if (file == 3) return kUsersPb;
  return board.list_paths.at(file - 4);
}

struct FaultKind {
  const char* name;
  Fault fault;
  bool recoverable;  // the run must still succeed
};

std::vector<FaultKind> FaultKinds() {
  using E = Fault::Effect;
  return {
      {"no such file", {.error = 2, .reason = "No such file or directory"}, false},
      {"no path", {.error = 3, .reason = "Not a directory"}, false},
      {"too many open files", {.error = 4, .reason = "Too many open files"}, false},
      {"access denied", {.error = 5, .reason = "Permission denied"}, false},
      {"I/O error", {.error = 5, .reason = "Input/output error"}, false},
      {"full disk",
       {.only = HostOp::kWrite, .error = 5, .reason = "No space left on device"},
       false},
      {"short read", {.only = HostOp::kRead, .effect = E::kPartial}, true},
      {"short write", {.only = HostOp::kWrite, .effect = E::kPartial}, true},
      {"read torn, then failing",
       {.only = HostOp::kRead, .effect = E::kPartialThenFail, .reason = "Input/output error"},
       false},
      {"write torn, then failing",
       {.only = HostOp::kWrite, .effect = E::kPartialThenFail, .reason = "No space left on device"},
       false},
  };
}

// The distinct list files of a board, in the order of their lines.
std::vector<std::string> ListFiles(const Board& board) {
  std::vector<std::string> files;
  for (const std::string& path : board.list_paths) {
    if (path != kStandardOutput && path != kUsers &&
        std::find(files.begin(), files.end(), path) == files.end()) {
      files.push_back(path);
    }
  }
  return files;
}

// What a list file holds: what it held before the run (its old bytes, or nothing
// when it was not there), or the clean run's whole list. Lists are published in
// the order of their lines, so the new ones come first. After the run, nothing
// else is in the lists' directory; during it, temporary names may be. An empty
// text when all holds.
std::string PublishedWhole(const Board& board, const Outcome& clean, const Outcome& run,
                           bool during = false) {
  bool old_seen = false;
  for (const std::string& path : ListFiles(board)) {
    auto before = board.existing.find(path);
    auto now = run.files.find(path);
    const bool old = before == board.existing.end()
                         ? now == run.files.end()
                         : now != run.files.end() && now->second == before->second;
    const bool whole =
        now != run.files.end() && clean.files.contains(path) && now->second == clean.files.at(path);
    if (!old && !whole) return "neither the old list nor the clean run's: " + path;
    if (whole && !old && old_seen) return "published before a list of an earlier line: " + path;
    old_seen = old_seen || (old && !whole);
  }
  // Nothing else in the lists' directory: no temporary name is left behind.
  for (const auto& [path, bytes] : during ? std::map<std::string, std::string>{} : run.files) {
    if (path.starts_with("/board/lists/") && !board.IsList(path) &&
        !board.existing.contains(path)) {
      return "a file no list names: " + path;
    }
  }
  return "";
}

// The checks of one faulted run against the clean one; an empty text when all hold.
std::string Verdict(const Board& board, const Outcome& clean, const FaultKind& kind,
                    const Outcome& run) {
  // The inputs: never opened for writing, never changed, no new file for their names.
  for (const MemoryFileSystem::Open& open : run.opens) {
    if ((open.mode == OpenMode::kWrite || open.mode == OpenMode::kNew) &&
        (open.path == kUsers || open.path == kUsersPb || open.path == kConfig)) {
      return "opened for writing: " + open.path;
    }
  }
  for (const std::string& input : {kUsers, kUsersPb, kConfig}) {
    if (run.files.at(input) != clean.files.at(input)) return "changed: " + input;
  }
  if (std::string whole = PublishedWhole(board, clean, run); !whole.empty()) return whole;
  // A failed run replaces a list only when the fault came inside publication,
  // after every list was written and flushed.
  const std::vector<std::string> lists = ListFiles(board);
  const bool any_new = std::any_of(lists.begin(), lists.end(), [&](const std::string& path) {
    auto before = board.existing.find(path);
    auto now = run.files.find(path);
    return now != run.files.end() &&
           (before == board.existing.end() || now->second != before->second);
  });
  if (any_new && run.exit_code != 0) {
    const bool published = std::any_of(run.operations.begin(), run.operations.end(),
                                       [](const auto& op) { return op.op == HostOp::kPublish; });
    if (!run.faulted || !published ||
        (run.faulted->op != HostOp::kLink && run.faulted->op != HostOp::kPublish &&
         run.faulted->op != HostOp::kClose)) {
      return "a list replaced by a run that failed before publication";
    }
  }

  // A fault the run rides out, or one whose failure does not matter (the close
  // after the existence test), leaves the clean run's outcome.
  if (run.exit_code == clean.exit_code && run.files == clean.files &&
      run.standard_output == clean.standard_output) {
    return "";
  }
  if (run.exit_code == 0) return "exit 0 with lists unlike the clean run's";
  if (kind.recoverable) return "a recoverable fault changed the outcome";
  if (!run.faulted) return "exit " + std::to_string(run.exit_code) + " with no fault made";
  const MemoryFileSystem::Operation& faulted = *run.faulted;
  // An early end: only the configuration search or the existence test met the fault.
  // (Exit 2 is also the runtime error 002, which has a report.)
  if (run.exit_code == 1 || (run.exit_code == 2 && run.standard_output.empty())) {
    const std::vector<std::string> searched = run.exit_code == 1
                                                  ? std::vector<std::string>{kConfig}
                                                  : std::vector<std::string>{kUsers, kUsersPb};
    if (!run.standard_output.empty()) return "the early end 1 wrote to the standard output";
    for (const std::string& path : searched) {
      if (OnTheWayTo(faulted.path, path)) return "";
    }
    return "early end " + std::to_string(run.exit_code) + " at " + faulted.path;
  }

  // A runtime error: the report closes the standard output, after what the clean
  // run wrote there up to the failure.
  const std::string& out = run.standard_output;
  // The fault hit the report itself: what reached the standard output is a
  // beginning of the clean run's.
  if (faulted.op == HostOp::kWrite && faulted.path == kStandardOutput &&
      run.exit_code == clean.exit_code && clean.exit_code != 0) {
    return IsPrefix(out, clean.standard_output) ? "" : "a report unlike the clean run's";
  }
  const size_t report_at = out.rfind("Runtime error ");
  if (report_at == std::string::npos) return "no report for exit " + std::to_string(run.exit_code);
  if (!IsPrefix(out.substr(0, report_at), clean.standard_output)) {
    return "the standard output before the report is not the clean run's";
  }
  int number = 0, file = 0, op = 0;
  const std::string report = out.substr(report_at);
  if (std::sscanf(report.c_str(), "Runtime error %3d at %4d:%4d.", &number, &file, &op) != 3 ||
      report.size() != 31 + kHostRules.line_end.size() || !report.ends_with(kHostRules.line_end)) {
    return "a malformed report: " + report;
  }
  if (number != run.exit_code) return "the exit code is not the report's number";
  if (file < 1 || file > 7) return "no such file in the report: " + report;
  const std::string path = PathOfFile(board, file);
  // A lookup that failed in the check of the lists passed that list over; it is
  // refused when it is made in its turn, as the clean run refused it.
  if (clean.standard_output.ends_with(report) &&
      (path == kUsers || path == kUsersPb || path == kConfig)) {
    return "";
  }
  if (!OnTheWayTo(faulted.path, path)) {
    return "the report names " + path + " but the fault was at " + faulted.path;
  }

  const bool list = file >= 4;
  int want_op = 0, want_number = kind.fault.error;
  switch (faulted.op) {
    case HostOp::kLookup:
    case HostOp::kReadDirectory:
    case HostOp::kOpenDirectory:
    case HostOp::kReadLink:
    case HostOp::kOpenForReading:
    case HostOp::kOpenForWriting:
    case HostOp::kNewFile:
    case HostOp::kLock:
    case HostOp::kTruncate:
      want_op = 1;
      break;
    case HostOp::kRead:
      want_op = 3;
      want_number = 100;
      break;
    case HostOp::kWrite:
      want_op = op == 5 ? 5 : 4;  // a write found at close is reported there
      want_number = 101;
      break;
    case HostOp::kSync:
      want_op = 5;
      want_number = 101;
      break;
    case HostOp::kLink:
    case HostOp::kPublish:
    case HostOp::kRemove:
      want_op = 5;
      break;
    case HostOp::kClose:
      want_op = 5;
      if (list) want_number = 101;
      break;
  }
  if (op != want_op || number != want_number) {
    char expected[40];
    std::snprintf(expected, sizeof expected, "%03d at %04d:%04d", want_number, file, want_op);
    return std::string("a ") + HostOpName(faulted.op) + " fault was reported as " + report +
           " not " + expected;
  }
  return "";
}

TEST(FaultSweepTest, EveryOperationFailingInTurn) {
  for (const Board& board : Boards()) {
    int injections = 0, passed = 0;
    const Outcome clean = RunBoard(board, Fault{});
    const bool refused = std::string(board.name) == "a list naming USERS.BBS";
    EXPECT_EQ(clean.exit_code, refused ? 5 : 0) << board.name;
    if (refused) {
      EXPECT_EQ(clean.standard_output,
                "Runtime error 005 at 0005:0001." + std::string(kHostRules.line_end));
    }
    for (const FaultKind& kind : FaultKinds()) {
      Fault count_only = kind.fault;
      count_only.at = 0;
      Outcome counting = RunBoard(board, count_only);
      const uint64_t n = counting.counted;
      ASSERT_GT(n, 0u) << board.name << ", " << kind.name;
      int failures = 0;
      for (uint64_t k = 1; k <= n && failures < 5; ++k) {
        Fault fault = kind.fault;
        fault.at = k;
        const Outcome run = RunBoard(board, fault);
        const std::string verdict = Verdict(board, clean, kind, run);
        ++injections;
        if (verdict.empty()) ++passed;
        if (!verdict.empty()) {
          ++failures;
          ADD_FAILURE() << board.name << ", " << kind.name << ", operation " << k << " of " << n
                        << (run.faulted ? std::string(" (") + HostOpName(run.faulted->op) + " " +
                                              run.faulted->path + ")"
                                        : std::string())
                        << ": " << verdict;
        }
      }
    }
    std::printf("%s: %llu operations, %zu fault kinds, %d injections, %d passed\n", board.name,
                static_cast<unsigned long long>(RunBoard(board, Fault{}).counted),
                FaultKinds().size(), injections, passed);
  }
}

// Console text that standard error does not take, from its K-th write on: the
// run goes on as if nothing refused it, with the clean run's exit code, lists and
// standard output; the refused text is dropped, never waited on.
TEST(FaultSweepTest, ConsoleWritesRefusedFromEachWriteOn) {
  using StreamFault = MemoryFileSystem::StreamFault;
  for (const Board& board : Boards()) {
    const Outcome clean = RunBoard(board, Fault{}, {.plain_lines = true});
    ASSERT_GT(clean.standard_error_writes, 1u) << board.name;
    for (StreamFault kind : {StreamFault::kMovesNothing, StreamFault::kFails}) {
      const char* kind_name = kind == StreamFault::kMovesNothing ? "moves nothing" : "fails";
      for (uint64_t k = 1; k <= clean.standard_error_writes; ++k) {
        SCOPED_TRACE(std::string(board.name) + ", console writes " + kind_name + " from write " +
                     std::to_string(k));
        const Outcome run = RunBoard(board, Fault{}, {true, kind, k});
        EXPECT_EQ(run.exit_code, clean.exit_code);
        EXPECT_TRUE(run.files == clean.files);
        EXPECT_EQ(run.standard_output, clean.standard_output);
        // Each refused write is tried once more, then its text is given up.
        EXPECT_LE(run.standard_error_writes, 2 * clean.standard_error_writes);
        EXPECT_TRUE(IsPrefix(run.standard_error, clean.standard_error)) << run.standard_error;
        if (testing::Test::HasFailure()) return;
      }
    }
  }
}

// Every operation of the run, in turn, blocks until the user breaks (a hung
// network mount), and the break ends it: exit 255 and "^C" on the console, and
// nothing reported as the operation's own failure — no "not found", no runtime
// error, no diagnostic line. Every list file is its old self or the clean run's
// whole list, the inputs are never written.
TEST(FaultSweepTest, EveryOperationBlockedUntilTheBreakInTurn) {
  for (const Board& board : Boards()) {
    const Outcome clean = RunBoard(board, Fault{}, {.plain_lines = true});
    const uint64_t n = RunBoard(board, Fault{.at = ~uint64_t{0}}).counted;
    ASSERT_GT(n, 0u) << board.name;
    for (uint64_t k = 1; k <= n; ++k) {
      const Fault fault{.at = k, .effect = Fault::Effect::kBlockUntilBreak};
      const Outcome run = RunBoard(board, fault, {.plain_lines = true});
      ASSERT_TRUE(run.faulted) << board.name << ", operation " << k;
      SCOPED_TRACE(std::string(board.name) + ", operation " + std::to_string(k) + " of " +
                   std::to_string(n) + " (" + HostOpName(run.faulted->op) + " " +
                   run.faulted->path + ")");
      EXPECT_EQ(run.exit_code, 255);
      const std::string& err = run.standard_error;
      EXPECT_TRUE(err.ends_with("^C\n")) << err;
      for (const char* word : {"not found", "missing", "callerscope:", "Runtime error"}) {
        EXPECT_EQ(err.find(word), std::string::npos) << word << " in " << err;
      }
      EXPECT_EQ(run.standard_output.find("Runtime error"), std::string::npos);
      EXPECT_TRUE(IsPrefix(run.standard_output, clean.standard_output));
      for (const MemoryFileSystem::Open& open : run.opens) {
        EXPECT_FALSE(open.mode == OpenMode::kWrite &&
                     (open.path == kUsers || open.path == kUsersPb || open.path == kConfig))
            << open.path;
      }
      EXPECT_EQ(PublishedWhole(board, clean, run), "");
      if (testing::Test::HasFailure()) return;
    }
  }
}

// A caller who reads the lists at any moment of a run: before each operation in
// turn, every list file holds its old bytes or the clean run's whole list, and a
// new one appears only after the last write of every list.
TEST(FaultSweepTest, ListsAppearWholeAndOnlyAfterTheLastWrite) {
  for (const Board& board : Boards()) {
    const Outcome clean = RunBoard(board, Fault{});
    if (clean.exit_code != 0) continue;
    uint64_t last_write = 0;
    for (size_t k = 0; k < clean.operations.size(); ++k) {
      const MemoryFileSystem::Operation& op = clean.operations[k];
      if (op.op == HostOp::kWrite && op.path != kStandardOutput) last_write = k + 1;
    }
    ASSERT_GT(last_write, 0u) << board.name;
    int appeared = 0;
    for (uint64_t at = 1; at <= clean.operations.size(); ++at) {
      std::string seen;
      bool published = false;
      const Observer observe = [&](const MemoryFileSystem& files) {
        Outcome now;
        for (const std::string& path : files.Files()) now.files[path] = files.Contents(path);
        seen = PublishedWhole(board, clean, now, /*during=*/true);
        for (const std::string& path : ListFiles(board)) {
          auto before = board.existing.find(path);
          const bool old = before == board.existing.end() ? !now.files.contains(path)
                                                          : now.files.at(path) == before->second;
          published = published || !old;
        }
      };
      const Outcome run = RunBoard(board, Fault{}, {}, {at, observe});
      EXPECT_EQ(run.exit_code, 0);
      EXPECT_EQ(seen, "") << board.name << ", before operation " << at;
      if (published) {
        ++appeared;
        EXPECT_GT(at, last_write) << board.name << ": a list before operation " << at;
      }
      if (testing::Test::HasFailure()) return;
    }
    EXPECT_GT(appeared, 0) << board.name << ": the observer never saw a new list";
  }
}

}  // namespace
}  // namespace callerscope
