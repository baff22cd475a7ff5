// Whole runs on the in-memory host whose clsc.cfg varies in shape: fewer or more
// than ten lines, every line end (CR LF, CR, LF, none on the last line), a
// Ctrl-Z, empty list lines, list lines that name one file in several spellings,
// that name the user files or clsc.cfg through case variants and "..", a file
// elsewhere with an input's name, a directory, a missing directory or a file
// where a directory is expected; on a small random user base whose USERSPB.BBS
// may be short and whose directory may hold a copy of USERS.BBS under another
// letter case; once more with a host fault.
//
// Every list line is drawn from spellings of known targets, so the outcome is
// known: exit 2 without the user files; else 5 at the first list that names an
// input, before any list exists; else the failure of the first list that cannot
// be created (2, 3 or 5 at its 0001); else 100 for a short USERSPB.BBS, or 0. The
// run that ends 0 holds in each target what a run with four plain list files
// writes, every list of a shared target in it. Always: nothing of the inputs is
// truncated or written, the report's number is the exit code, and a run with a
// host fault leaves in every file a prefix of what the run without it wrote.
//
// The dry check (--check) runs first on the same host: it writes nothing, and
// it ends with the run's exit code, also when the host refuses one operation on
// one path every time (a lookup, a directory read, an identification, an open
// for reading, a read of clsc.cfg). Faults the check cannot meet without writing
// or closing, and the ends 101 and 255, are not compared.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "fuzz/fuzz_support.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "testing/memory_file_system.h"
#include "testing/memory_run.h"
#include "tools/record_writer.h"

namespace callerscope {
namespace {

// The configuration under test, for the message of a broken invariant.
std::string g_context;

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "run invariant broken: %s\n%s\n", what, g_context.c_str());
  std::abort();
}

const std::string kUsers = "/board/bbs/USERS.BBS";
const std::string kUsersPb = "/board/bbs/USERSPB.BBS";
const std::string kConfig = "/board/clsc.cfg";
const std::string kOldList = "/board/lists/OLD.TXT";
// With the twin: the file the run reads as USERS.BBS, its name matched exactly,
// beside which kUsers is another file.
const std::string kUsersLower = "/board/bbs/users.bbs";
const std::string kOldListBytes = "the list of an earlier run\r\n";
const std::string kTwinBytes = "a copy of the user base, kept by the sysop\r\n";

enum class Target {
  kStandardOutput,
  kA,
  kB,
  kOld,
  kNamedLikeUsers,  // lists/USERS.BBS: an input's name in another directory
  kUsers,
  kUsersPb,
  kConfig,
  kTwin,  // bbs/USERS.BBS beside the input bbs/users.bbs
  kDirectory,
  kNoDirectory,
  kNoName
};

// Whether the run reads the file of `t`. The twin is not, as its name differs
// from the input's; the guard still takes it for the input as long as it
// matches entry names ignoring letter case, which the twin's outcome allows.
bool IsInput(Target t) {
  return t == Target::kUsers || t == Target::kUsersPb || t == Target::kConfig;
}

// The error a list of this target ends the run with at its creation; 0: none.
int CreationError(Target t) {
  switch (t) {
    case Target::kDirectory:
      return 5;
    case Target::kNoDirectory:
      return 3;
    case Target::kNoName:
      return 2;
    default:
      return 0;
  }
}

struct Spelling {
  std::string_view line;
  Target target;
  Target with_twin;  // what the line names when bbs/ holds users.bbs and USERS.BBS
};
constexpr Spelling Same(std::string_view line, Target target) { return {line, target, target}; }

// The working directory is /board. With the twin, a spelling that P2 resolves
// to the exact name USERS.BBS, or to the least of the two case variants, names
// the twin; bbs/users.bbs names the input.
const Spelling kListLines[] = {
    Same("", Target::kStandardOutput),
    Same("/board/lists/A.TXT", Target::kA),
    Same("C:\\BOARD\\LISTS\\a.txt", Target::kA),
    Same("lists/./A.TXT", Target::kA),
    Same("Lists\\..\\lists\\a.TXT", Target::kA),
    Same("/board/lists/b.txt", Target::kB),
    Same("LISTS\\B.TXT", Target::kB),
    Same("/board/lists/old.txt", Target::kOld),
    Same("lists/OLD.TXT", Target::kOld),
    {"/board/bbs/USERS.BBS", Target::kUsers, Target::kTwin},
    Same("bbs/users.bbs", Target::kUsers),
    {"/board/lists/../BBS/Users.Bbs", Target::kUsers, Target::kTwin},
    {"C:\\Board\\Bbs\\USERS.BBS", Target::kUsers, Target::kTwin},
    Same("bbs\\userspb.bbs", Target::kUsersPb),
    Same("/board/lists/../bbs/USERSPB.BBS", Target::kUsersPb),
    Same("clsc.cfg", Target::kConfig),
    Same("/BOARD/CLSC.CFG", Target::kConfig),
    Same("lists/../Clsc.Cfg", Target::kConfig),
    Same("/board/lists", Target::kDirectory),
    Same("lists\\", Target::kDirectory),
    Same("/board/none/x.txt", Target::kNoDirectory),
    Same("lists/none/", Target::kNoDirectory),
    Same("/board/clsc.cfg/x.txt", Target::kNoDirectory),
    Same("bbs\\USERS.BBS\\x.txt", Target::kNoDirectory),
    Same(std::string_view("\0lists/A.TXT", 12), Target::kNoName),
    Same("lists/USERS.BBS", Target::kNamedLikeUsers),
    Same("C:\\board\\lists\\users.bbs", Target::kNamedLikeUsers),
    Same("/board/lists/./Users.Bbs", Target::kNamedLikeUsers),
};

struct SystemPathLine {
  std::string_view line;
  bool finds_users;
};
const SystemPathLine kSystemPaths[] = {
    {"/board/bbs", true},       {"C:\\BOARD\\BBS", true}, {"bbs", true},          {"bbs\\", true},
    {"..\\board\\Bbs\\", true}, {"lists\\..\\bbs", true}, {"/board/none", false}, {"", false},
    {"lists", false},
};

// A value of line 1 to 4 or 10: no line end, no Ctrl-Z.
std::string SomeValue(FuzzInput& in, std::string_view fallback) {
  if (in.Bit()) return std::string(fallback);
  std::string value = in.Bytes(12);
  for (char& c : value) {
    if (c == '\r' || c == '\n' || c == '\x1A') c = ' ';
  }
  return value;
}

struct Board {
  std::string users, userspb, config;
  bool twin = false;  // bbs/ holds users.bbs, the input, and USERS.BBS, a copy
};

// A board as a run finds it.
void AddBoard(MemoryFileSystem& files, const Board& board) {
  files.AddFile(board.twin ? kUsersLower : kUsers, board.users);
  if (board.twin) files.AddFile(kUsers, kTwinBytes);
  files.AddFile(kUsersPb, board.userspb);
  files.AddFile(kOldList, kOldListBytes);
  files.AddFile(kConfig, board.config);
}

using FileBytes = std::map<std::string, std::string>;  // every regular file and its bytes

FileBytes AllFiles(const MemoryFileSystem& files) {
  FileBytes all;
  for (const std::string& path : files.Files()) all[path] = files.Contents(path);
  return all;
}

struct Outcome {
  int exit_code = -1;
  int check_code = -1;  // the exit code of the check made before the run
  std::string check_report;
  FileBytes files;
  std::string standard_output;
};

// The check, then the run, on one host with `fault` injected before both.
Outcome RunBoard(const Board& board, std::optional<Fault> fault) {
  MemoryFileSystem files("/board");
  AddBoard(files, board);
  if (fault) files.InjectFault(*fault);
  Outcome outcome;

  const FileBytes before = AllFiles(files);
  std::string& report = outcome.check_report;
  outcome.check_code = CheckInMemory(files, &report);
  g_context = "clsc.cfg: \"" + board.config + "\"" + (board.twin ? " (with the twin)" : "") +
              "\ncheck " + std::to_string(outcome.check_code) + ":\n" + report;
  Check(AllFiles(files) == before, "the check changed a file");
  Check(files.standard_output_bytes().empty(), "the check wrote to the standard output");
  for (const MemoryFileSystem::Operation& op : files.operations()) {
    Check(op.op != HostOp::kOpenForWriting && op.op != HostOp::kWrite &&
              op.op != HostOp::kTruncate && op.op != HostOp::kLock,
          "the check opened, wrote, truncated or locked a file");
  }
  const size_t check_operations = files.operations().size();

  Console console;
  outcome.exit_code = RunInMemory(files, console);
  outcome.files = AllFiles(files);
  outcome.standard_output = files.standard_output_bytes();
  g_context += "run " + std::to_string(outcome.exit_code) + ", standard output: \"" +
               outcome.standard_output.substr(0, 300) + "\"\n" + files.standard_error_bytes();

  const std::string& users_path = board.twin ? kUsersLower : kUsers;
  Check(outcome.files[users_path] == board.users, "USERS.BBS changed");
  Check(outcome.files[kUsersPb] == board.userspb, "USERSPB.BBS changed");
  Check(outcome.files[kConfig] == board.config, "clsc.cfg changed");
  for (size_t i = check_operations; i < files.operations().size(); ++i) {
    const MemoryFileSystem::Operation& op = files.operations()[i];
    const bool input = op.path == users_path || op.path == kUsersPb || op.path == kConfig;
    Check(!input || (op.op != HostOp::kWrite && op.op != HostOp::kTruncate),
          "an input truncated or written");
  }
  // The report line ends the standard output, and its number is the exit code;
  // unless the fault fell on the standard output itself, or on everything.
  const int code = outcome.exit_code;
  const bool report_hit =
      fault && (fault->sticky || (files.faulted() && files.faulted()->path == "-"));
  if (code != 0 && code != 1 && code != 2 && code != 255 && !report_hit) {
    char expected[64];
    std::snprintf(expected, sizeof expected, "Runtime error %03d at ", code);
    const std::string& out = outcome.standard_output;
    const size_t at = out.rfind("Runtime error ");
    Check(at != std::string::npos && out.compare(at, 21, expected) == 0,
          "the report's number is not the exit code");
    Check(out.size() == at + 31 + kHostLineEnd.size(), "the report is not the last line");
  }
  return outcome;
}

// Whether the check's exit code must be the run's: every end the check can know
// without writing, unless the fault is one it cannot meet.
void CheckAgrees(const Outcome& outcome) {
  if (outcome.exit_code == kErrorWrite || outcome.exit_code == 255) return;
  Check(outcome.check_code == outcome.exit_code, "the check's exit code is not the run's");
}

// The file of a list target after a run: the one entry of /board/lists whose name
// matches the target's ignoring case; the twin stands in /board/bbs.
const std::string* FileOf(const Outcome& outcome, Target t) {
  if (t == Target::kTwin) {
    const auto it = outcome.files.find(kUsers);
    return it == outcome.files.end() ? nullptr : &it->second;
  }
  const std::string_view name = t == Target::kA     ? "a.txt"
                                : t == Target::kB   ? "b.txt"
                                : t == Target::kOld ? "old.txt"
                                                    : "users.bbs";
  const std::string* found = nullptr;
  for (const auto& [path, bytes] : outcome.files) {
    if (path.starts_with("/board/lists/") && EqualIgnoringAsciiCase(path.substr(13), name)) {
      Check(found == nullptr, "two files for one list target");
      found = &bytes;
    }
  }
  return found;
}

// What a list target held before the run; nullptr: no file.
const std::string* OldBytes(Target t) {
  return t == Target::kOld ? &kOldListBytes : t == Target::kTwin ? &kTwinBytes : nullptr;
}

}  // namespace
}  // namespace callerscope

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace callerscope;
  FuzzInput in(data, size);

  SampleProfile profile;
  profile.count = static_cast<uint32_t>(in.Below(6));
  profile.seed = in.Byte();
  const uint8_t shape = in.Byte();
  const bool twin = (shape & 1) != 0;
  const bool short_userspb = (shape & 2) != 0 && profile.count > 0;
  const std::vector<UserFields> users = SampleUsers(profile);
  Board board;
  board.twin = twin;
  board.users = UsersFileBytes(users);
  board.userspb = UsersPbFileBytes(users);
  if (short_userspb) board.userspb.resize(board.userspb.size() - 1);

  // The ten lines as they are meant, then the text that writes them.
  std::string lines[10];
  lines[0] = SomeValue(in, users.empty() ? "Jane Doe" : users[0].name);
  lines[1] = SomeValue(in, "Harbour Lights BBS");
  lines[2] = SomeValue(in, "2");
  lines[3] = SomeValue(in, "30");
  const SystemPathLine system_path = in.Pick(kSystemPaths);
  lines[4] = system_path.line;
  Target targets[4];
  for (int k = 0; k < 4; ++k) {
    const Spelling& spelling = in.Pick(kListLines);
    lines[5 + k] = spelling.line;
    targets[k] = twin ? spelling.with_twin : spelling.target;
  }
  lines[9] = SomeValue(in, "1");

  static const std::string_view kEnds[] = {"\r\n", "\r", "\n"};
  const size_t written = in.Below(14);  // lines in the file, extra ones included
  const bool last_ends = in.Bit();
  const size_t ctrl_z = in.Below(16);  // before this line; past the file's end: none
  std::string& config = board.config;
  std::string_view previous_end;
  for (size_t i = 0; i < written; ++i) {
    if (i == ctrl_z) {
      config += '\x1A';
      config += "/board/lists/A.TXT\r\n";
      break;
    }
    const std::string line = i < 10 ? lines[i] : "extra line " + std::to_string(i);
    config += line;
    std::string_view end = in.Pick(kEnds);
    // A CR and an empty line's LF would read as one CR LF.
    if (previous_end == "\r" && line.empty() && end == "\n") end = "\r";
    if (i + 1 < written || last_ends) config += end;
    previous_end = end;
  }
  // What the run reads: the lines before the file's end or its Ctrl-Z; the rest empty.
  const size_t read = std::min({written, ctrl_z, size_t{10}});
  for (size_t i = read; i < 10; ++i) lines[i].clear();
  const bool finds_users = read > 4 ? system_path.finds_users : false;
  for (int k = 0; k < 4; ++k) {
    if (5 + static_cast<size_t>(k) >= read) targets[k] = Target::kStandardOutput;
  }

  // The same settings with four plain list files: what each list holds.
  Board plain_board;
  plain_board.users = board.users;
  plain_board.userspb = UsersPbFileBytes(users);
  for (int i = 0; i < 10; ++i) {
    static const char* const kPlain[] = {"/board/lists/L1", "/board/lists/L2", "/board/lists/L3",
                                         "/board/lists/L4"};
    plain_board.config += (i == 4             ? std::string("/board/bbs")
                           : i >= 5 && i <= 8 ? kPlain[i - 5]
                                              : lines[i]);
    plain_board.config += "\r\n";
  }
  const Outcome plain = RunBoard(plain_board, std::nullopt);
  Check(plain.exit_code == 0, "a plain board ends with 0");
  CheckAgrees(plain);
  std::string list[4];
  for (int k = 0; k < 4; ++k) list[k] = plain.files.at("/board/lists/L" + std::to_string(k + 1));

  const Outcome run = RunBoard(board, std::nullopt);
  CheckAgrees(run);
  int refused = -1, failed = -1, first_twin = -1;
  for (int k = 0; k < 4 && refused < 0; ++k) {
    if (IsInput(targets[k])) refused = k;
    if (targets[k] == Target::kTwin && first_twin < 0) first_twin = k;
  }
  for (int k = 0; k < 4 && failed < 0; ++k) {
    if (CreationError(targets[k]) != 0) failed = k;
  }
  auto report = [](int error, int k) {
    char text[64];
    std::snprintf(text, sizeof text, "Runtime error %03d at %04d:0001.", error, 4 + k);
    return std::string(text) + std::string(kHostLineEnd);
  };
  // The board's own files, and any list target's files beside them.
  const size_t board_files = twin ? 5 : 4;
  // A guard that matches entry names ignoring case takes the twin for the input
  // it differs from only in case, and refuses it in the input's place.
  const bool twin_refused = first_twin >= 0 && run.exit_code == kErrorAccess &&
                            run.standard_output == report(5, first_twin);
  if (!finds_users) {
    Check(run.exit_code == 2, "no user files: exit 2");
    Check(run.standard_output.empty(), "no list before the user files are found");
    Check(run.files.size() == board_files, "a list created without the user files");
  } else if (refused >= 0 || twin_refused) {
    Check(run.exit_code == 5, "a list over an input is refused with 5");
    Check(twin_refused || run.standard_output == report(5, refused), "the refusal's report");
    Check(run.files.size() == board_files, "a list created although the guard refused one");
    Check(run.files.at(kOldList) == kOldListBytes, "a list emptied although the guard refused one");
    if (twin) Check(run.files.at(kUsers) == kTwinBytes, "the twin emptied by a refused run");
  } else if (failed >= 0) {
    const int error = CreationError(targets[failed]);
    Check(run.exit_code == error, "the first list that cannot be created ends the run");
    Check(run.standard_output.ends_with(report(error, failed)), "the creation failure's report");
    // Nothing is published: no list file made, none replaced.
    Check(run.files.size() == board_files, "a list file made although the run failed");
    Check(run.files.at(kOldList) == kOldListBytes, "a list replaced although the run failed");
    if (twin)
      Check(run.files.at(kUsers) == kTwinBytes, "the twin replaced although the run failed");
  } else if (short_userspb) {
    Check(run.exit_code == kErrorRead, "a short USERSPB.BBS ends with 100");
    Check(run.standard_output.ends_with("Runtime error 100 at 0003:0003." +
                                        std::string(kHostLineEnd)),
          "the short read's report");
    Check(run.files.size() == board_files, "a list file made although the run failed");
    Check(run.files.at(kOldList) == kOldListBytes, "a list replaced although the run failed");
  } else {
    Check(run.exit_code == 0, "a run whose lists can all be written ends with 0");
    for (Target t : {Target::kStandardOutput, Target::kA, Target::kB, Target::kOld,
                     Target::kNamedLikeUsers, Target::kTwin}) {
      if (t == Target::kTwin && !twin) continue;
      size_t expected = 0;
      int only = -1, count = 0;
      for (int k = 0; k < 4; ++k) {
        if (targets[k] != t) continue;
        expected += list[k].size();
        only = k;
        ++count;
      }
      const std::string* bytes =
          t == Target::kStandardOutput ? &run.standard_output : FileOf(run, t);
      if (count == 0) {
        const std::string* old = OldBytes(t);
        Check(t == Target::kStandardOutput
                  ? bytes->empty()
                  : (old == nullptr ? bytes == nullptr : bytes != nullptr && *bytes == *old),
              "a target no list names was written");
        continue;
      }
      Check(bytes != nullptr, "a list target was not created");
      Check(bytes->size() == expected, "a target does not hold every list that names it");
      if (count == 1) Check(*bytes == list[only], "a list differs from a plain run's");
    }
    // The check's plan says which lines share a file, as the run shared them.
    for (int k = 0; k < 4; ++k) {
      int first = 0;  // the first list of this target
      while (first < k && targets[first] != targets[k]) ++first;
      char head[16];
      std::snprintf(head, sizeof head, "\n  %2d ", 6 + k);
      const size_t at = run.check_report.find(head, run.check_report.find("\nLists\n"));
      Check(at != std::string::npos, "the check's plan of a list is missing");
      const std::string said =
          run.check_report.substr(at + 1, run.check_report.find('\n', at + 1) - at - 1);
      const bool shared = targets[k] != Target::kStandardOutput && first < k;
      Check(shared ==
                (said.find(": shared with line " + std::to_string(6 + first)) != std::string::npos),
            "the check's plan does not say that a list shares the file of an earlier one");
    }
    size_t created = 0;
    for (Target t : {Target::kA, Target::kB, Target::kNamedLikeUsers}) {
      created += std::find(targets, targets + 4, t) != targets + 4 ? 1 : 0;
    }
    Check(run.files.size() == board_files + created, "a file created that no list names");
  }

  // A host fault somewhere in the same run: whatever it ends with, every file
  // holds what it held before or the whole of what the run without it wrote.
  if (in.empty()) return 0;
  static const HostOp kOps[] = {
      HostOp::kLookup,         HostOp::kReadDirectory,  HostOp::kOpenDirectory,
      HostOp::kOpenForReading, HostOp::kOpenForWriting, HostOp::kNewFile,
      HostOp::kRead,           HostOp::kWrite,          HostOp::kSync,
      HostOp::kPublish,        HostOp::kClose};
  static const int kErrors[] = {2, 3, 4, 5, 101};
  Fault fault;
  fault.at = 1 + in.Below(40);
  if (in.Bit()) fault.only = in.Pick(kOps);
  fault.effect = static_cast<Fault::Effect>(in.Below(3));
  fault.error = in.Pick(kErrors);
  fault.sticky = in.Bit();
  // The check goes first and counts operations too: its faults are its own.
  const Outcome faulted = RunBoard(board, fault);
  for (const auto& [path, bytes] : faulted.files) {
    const auto clean = run.files.find(path);
    Check(clean != run.files.end(), "a file the clean run never made");
    const std::string* old = path == kOldList         ? &kOldListBytes
                             : twin && path == kUsers ? &kTwinBytes
                                                      : nullptr;
    Check(clean->second == bytes || (old != nullptr && bytes == *old),
          "a list neither its old self nor the clean run's whole list");
  }

  // A host that refuses one operation on one path every time: the check meets
  // the refusal where the run does, and ends as the run ends.
  if (in.empty()) return 0;
  struct Standing {
    HostOp op;
    std::string_view path;
  };
  static const Standing kStanding[] = {
      {HostOp::kLookup, "/board/bbs"},
      {HostOp::kLookup, "/board/bbs/USERS.BBS"},
      {HostOp::kLookup, "/board/lists"},
      {HostOp::kLookup, "/board/lists/A.TXT"},
      {HostOp::kLookup, "/board/lists/users.bbs"},
      {HostOp::kLookup, "/board/clsc.cfg"},
      {HostOp::kReadDirectory, "/board"},
      {HostOp::kReadDirectory, "/board/bbs"},
      {HostOp::kReadDirectory, "/board/lists"},
      {HostOp::kOpenDirectory, "/board/bbs"},
      {HostOp::kOpenDirectory, "/board/lists"},
      {HostOp::kOpenDirectory, "/board/."},
      {HostOp::kReadLink, "/board/lists/DANGLING.TXT"},
      {HostOp::kOpenForReading, "/board/bbs/USERS.BBS"},
      {HostOp::kOpenForReading, "/board/bbs/users.bbs"},
      {HostOp::kOpenForReading, "/board/bbs/USERSPB.BBS"},
      {HostOp::kOpenForReading, "/board/clsc.cfg"},
      {HostOp::kRead, "/board/clsc.cfg"},
  };
  const Standing& standing = in.Pick(kStanding);
  Fault refusal;
  refusal.at = 1;
  refusal.sticky = true;
  refusal.only = standing.op;
  refusal.on = std::string(standing.path);
  refusal.error = in.Pick(kErrors);
  CheckAgrees(RunBoard(board, refusal));
  return 0;
}
