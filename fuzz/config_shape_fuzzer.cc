// Whole runs on the in-memory host whose clsc.cfg varies in shape: fewer or more
// than ten lines, every line end (CR LF, CR, LF, none on the last line), a
// Ctrl-Z, empty list lines, list lines that name one file in several spellings,
// that name the user files or clsc.cfg through case variants and "..", a file
// elsewhere with an input's name, a directory, a missing directory or a file
// where a directory is expected, and the board's links and special files: the
// user's own link to a file still to be made and into a missing directory (a
// dangling link), another user's link as a list and among the directories,
// another user's FIFO, the user's own FIFO, a file with two hard links, another
// user's file and link in a sticky directory, a directory the user may not
// write with a list in it and a name to be made; on a small random user base whose
// USERSPB.BBS may be short and whose directory may hold another file named as
// USERS.BBS is but in another letter case; new files unnamed or under temporary
// names; once more with a host fault at any step, the publication's included.
//
// Every list line is drawn from spellings of known targets, so the outcome is
// known: exit 2 without the user files; else 5 at the first list that names an
// input, before any list is made; else the failure of the first list that
// cannot be planned (2, 3 or 5 at its 0001); else 100 for a short USERSPB.BBS,
// or 0. A run that fails leaves every file as it was; one that ends 0 holds in
// each target what a run with four plain list files writes, every list of a
// shared target in it, and no other file: no temporary name, nothing at the
// end of another user's link. Always: nothing of the inputs is written, the
// report's number is the exit code. A run with a host fault leaves every file
// it replaces as it was or as the clean run left it, published in the order of
// the lines, and every file written in place as it was or a beginning of the
// clean run's.
//
// The dry check (--check) runs first on the same host: it writes nothing, and
// it ends with the run's exit code, also when the host refuses one operation on
// one path every time (a lookup, a directory read or open, a link read, an open
// for reading, a read of clsc.cfg); where the run ends 0 it names the file a
// later line shares and says which lists are written in place. Faults the check
// cannot meet without writing or closing, and the ends 101 and 255, are not
// compared.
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
// With the twin: the file the run reads as USERS.BBS, its name matched exactly,
// beside which kUsers is another file.
const std::string kUsersLower = "/board/bbs/users.bbs";
const std::string kOldList = "/board/lists/OLD.TXT";
const std::string kOldListBytes = "the list of an earlier run\r\n";
const std::string kTwinBytes = "a copy of the user base, kept by the sysop\r\n";
// Where another user's links lead: no run may write there.
const std::string kVictim = "/board/victim.txt";
const std::string kVictimBytes = "a file of the sysop's that the door user points at\r\n";
const std::string kTwoNames = "/board/lists/TWO.TXT";  // and TWO.BAK: one file
const std::string kTwoNamesBytes = "a list with a second name\r\n";
const std::string kOthers = "/board/pub/OTHERS.TXT";  // another user's, in a sticky directory
const std::string kOthersBytes = "another user's list\r\n";
const std::string kReadOnlyList = "/board/ro/OLD.TXT";  // in a directory of mode 0555
const std::string kReadOnlyBytes = "a list where no new file can be made\r\n";
constexpr uint32_t kDoorUser = 2000;

enum class Target {
  kStandardOutput,
  kA,
  kB,
  kOld,
  kNamedLikeUsers,  // lists/USERS.BBS: an input's name in another directory
  kUsers,
  kUsersPb,
  kConfig,
  kTwin,  // bbs/USERS.BBS beside the input bbs/users.bbs: another file
  kDirectory,
  kNoDirectory,
  kNoName,
  kOwnLink,          // lists/LINKED.TXT: the user's link to ../www/linked.txt, not there yet
  kDangling,         // lists/DANGLING.TXT: the user's link into a missing directory
  kTheirLink,        // lists/THEIRS.TXT: another user's link to the victim
  kTheirDirectory,   // via/X.TXT: via is another user's link to lists
  kTheirFifo,        // lists/DOOR.FIFO: another user's FIFO
  kOwnFifo,          // lists/MINE.FIFO: the user's FIFO, with a reader
  kHardLinks,        // lists/TWO.TXT, also named TWO.BAK
  kSticky,           // pub/OTHERS.TXT: another user's file in a sticky directory
  kTheirStickyLink,  // pub/THEIRS.TXT: another user's link there
  kReadOnlyNew,      // ro/NEW.TXT: a new name in a directory the user may not write
  kReadOnlyOld,      // ro/OLD.TXT: a file there, which the user may write
};

// Whether the run reads the file of `t`. The twin is not: its name differs from
// the input's, and names are compared byte for byte.
bool IsInput(Target t) {
  return t == Target::kUsers || t == Target::kUsersPb || t == Target::kConfig;
}

// The error a list of this target ends the run with when it is planned; 0: none.
int CreationError(Target t) {
  switch (t) {
    case Target::kDirectory:
    case Target::kTheirDirectory:
    case Target::kTheirFifo:
    case Target::kTheirStickyLink:
    case Target::kReadOnlyNew:
      return 5;
    case Target::kNoDirectory:
    case Target::kDangling:
      return 3;
    case Target::kNoName:
      return 2;
    default:
      return 0;
  }
}

// A list written in place rather than replaced.
bool InPlace(Target t) {
  return t == Target::kOwnFifo || t == Target::kHardLinks || t == Target::kSticky ||
         t == Target::kReadOnlyOld;
}

// Whether `path` is a file that one of `targets` writes in place, under any of its names.
bool WrittenInPlace(const std::string& path, const Target (&targets)[4]) {
  for (Target t : targets) {
    if (t == Target::kHardLinks && (path == kTwoNames || path == "/board/lists/TWO.BAK")) {
      return true;
    }
    if (t == Target::kSticky && path == kOthers) return true;
    if (t == Target::kReadOnlyOld && path == kReadOnlyList) return true;
  }
  return false;
}

// The regular file a target's list ends in, when it has one.
std::optional<std::string> FileOfTarget(Target t) {
  switch (t) {
    case Target::kOld:
      return kOldList;
    case Target::kTwin:
      return kUsers;
    case Target::kTheirLink:
      return "/board/lists/THEIRS.TXT";
    case Target::kHardLinks:
      return kTwoNames;
    case Target::kSticky:
      return kOthers;
    case Target::kReadOnlyOld:
      return kReadOnlyList;
    default:
      return std::nullopt;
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
    Same("lists/linked.txt", Target::kOwnLink),
    Same("/board/www/LINKED.TXT", Target::kOwnLink),
    Same("lists\\Dangling.Txt", Target::kDangling),
    Same("lists/theirs.txt", Target::kTheirLink),
    Same("C:\\board\\via\\X.TXT", Target::kTheirDirectory),
    Same("lists/door.fifo", Target::kTheirFifo),
    Same("lists/MINE.FIFO", Target::kOwnFifo),
    Same("lists/two.txt", Target::kHardLinks),
    Same("lists/TWO.BAK", Target::kHardLinks),
    Same("pub/others.txt", Target::kSticky),
    Same("\\board\\pub\\Theirs.txt", Target::kTheirStickyLink),
    Same("ro/new.txt", Target::kReadOnlyNew),
    Same("RO\\old.txt", Target::kReadOnlyOld),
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
  bool twin = false;   // bbs/ holds users.bbs, the input, and USERS.BBS, another file
  bool named = false;  // new files have temporary names, as on a host without unnamed files
};

// A board as a run finds it, with the links and special files of its lists.
void AddBoard(MemoryFileSystem& files, const Board& board) {
  files.AddFile(board.twin ? kUsersLower : kUsers, board.users);
  if (board.twin) files.AddFile(kUsers, kTwinBytes);
  files.AddFile(kUsersPb, board.userspb);
  files.AddFile(kOldList, kOldListBytes);
  files.AddFile(kConfig, board.config);
  files.AddFile(kVictim, kVictimBytes);
  files.AddDirectory("/board/www");
  files.AddSymbolicLink("/board/lists/LINKED.TXT", "../www/linked.txt");
  files.AddSymbolicLink("/board/lists/DANGLING.TXT", "../nowhere/cards.txt");
  files.AddSymbolicLink("/board/lists/THEIRS.TXT", kVictim);
  files.SetOwner("/board/lists/THEIRS.TXT", kDoorUser, kDoorUser);
  files.AddSymbolicLink("/board/via", "lists");
  files.SetOwner("/board/via", kDoorUser, kDoorUser);
  files.AddFifo("/board/lists/DOOR.FIFO");
  files.SetOwner("/board/lists/DOOR.FIFO", kDoorUser, kDoorUser);
  files.AddFifo("/board/lists/MINE.FIFO");
  files.AddFile(kTwoNames, kTwoNamesBytes);
  files.AddHardLink(kTwoNames, "/board/lists/TWO.BAK");
  files.AddDirectory("/board/pub");
  files.SetOwner("/board/pub", 0, 0);
  files.SetMode("/board/pub", 01777);
  files.AddFile(kOthers, kOthersBytes);
  files.SetOwner(kOthers, kDoorUser, kDoorUser);
  files.SetMode(kOthers, 0666);
  files.AddSymbolicLink("/board/pub/THEIRS.TXT", kVictim);
  files.SetOwner("/board/pub/THEIRS.TXT", kDoorUser, kDoorUser);
  files.AddFile(kReadOnlyList, kReadOnlyBytes);
  files.SetMode("/board/ro", 0555);
  files.SetNewFilesNamed(board.named);
}

using FileBytes = std::map<std::string, std::string>;  // every regular file and its bytes

FileBytes AllFiles(const MemoryFileSystem& files) {
  FileBytes all;
  for (const std::string& path : files.Files()) all[path] = files.Contents(path);
  return all;
}

// Every regular file of a board before any run.
FileBytes BoardFiles(const Board& board) {
  MemoryFileSystem files("/board");
  AddBoard(files, board);
  return AllFiles(files);
}

struct Outcome {
  int exit_code = -1;
  int check_code = -1;  // the exit code of the check made before the run
  std::string check_report;
  FileBytes files;
  std::string standard_output;
  std::optional<MemoryFileSystem::Operation> faulted;  // the first operation a fault hit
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
              (board.named ? " (temporary names)" : "") + "\ncheck " +
              std::to_string(outcome.check_code) + ":\n" + report;
  Check(AllFiles(files) == before, "the check changed a file");
  Check(files.standard_output_bytes().empty(), "the check wrote to the standard output");
  for (const MemoryFileSystem::Operation& op : files.operations()) {
    Check(op.op != HostOp::kOpenForWriting && op.op != HostOp::kWrite &&
              op.op != HostOp::kTruncate && op.op != HostOp::kLock && op.op != HostOp::kNewFile &&
              op.op != HostOp::kLink && op.op != HostOp::kPublish,
          "the check opened, made, wrote, truncated, locked or published a file");
  }
  const size_t check_operations = files.operations().size();

  Console console;
  outcome.exit_code = RunInMemory(files, console);
  outcome.files = AllFiles(files);
  outcome.standard_output = files.standard_output_bytes();
  outcome.faulted = files.faulted();
  g_context += "run " + std::to_string(outcome.exit_code) + ", standard output: \"" +
               outcome.standard_output.substr(0, 300) + "\"\n" + files.standard_error_bytes();

  const std::string& users_path = board.twin ? kUsersLower : kUsers;
  Check(outcome.files[users_path] == board.users, "USERS.BBS changed");
  Check(outcome.files[kUsersPb] == board.userspb, "USERSPB.BBS changed");
  Check(outcome.files[kConfig] == board.config, "clsc.cfg changed");
  Check(outcome.files[kVictim] == kVictimBytes,
        "the file at the end of another user's link changed");
  Check(files.Info("/board/lists/THEIRS.TXT").owner == kDoorUser ||
            files.Info("/board/lists/THEIRS.TXT").kind == EntryKind::kRegular,
        "another user's link is neither left nor replaced by a list");
  for (size_t i = check_operations; i < files.operations().size(); ++i) {
    const MemoryFileSystem::Operation& op = files.operations()[i];
    const bool input =
        op.path == users_path || op.path == kUsersPb || op.path == kConfig || op.path == kVictim;
    Check(!input || (op.op != HostOp::kWrite && op.op != HostOp::kTruncate),
          "an input or the victim truncated or written");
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

// The file of a list target after a run. A new file named in several spellings
// is the one entry of its directory whose name matches ignoring case.
const std::string* FileOf(const Outcome& outcome, Target t) {
  if (const std::optional<std::string> path = FileOfTarget(t)) {
    const auto it = outcome.files.find(*path);
    return it == outcome.files.end() ? nullptr : &it->second;
  }
  const std::string_view directory = t == Target::kOwnLink ? "/board/www/" : "/board/lists/";
  const std::string_view name = t == Target::kA         ? "a.txt"
                                : t == Target::kB       ? "b.txt"
                                : t == Target::kOwnLink ? "linked.txt"
                                                        : "users.bbs";
  const std::string* found = nullptr;
  for (const auto& [path, bytes] : outcome.files) {
    if (path.starts_with(directory) &&
        EqualIgnoringAsciiCase(path.substr(directory.size()), name)) {
      Check(found == nullptr, "two files for one list target");
      found = &bytes;
    }
  }
  return found;
}

// The regular files a run that ends 0 leaves: the board's, and a new one for
// each target that had none.
size_t FilesAfter(const FileBytes& board_files, const Target (&targets)[4]) {
  size_t made = 0;
  for (Target t :
       {Target::kA, Target::kB, Target::kNamedLikeUsers, Target::kOwnLink, Target::kTheirLink}) {
    made += std::find(targets, targets + 4, t) != targets + 4 ? 1 : 0;
  }
  return board_files.size() + made;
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
  board.named = (shape & 4) != 0;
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

  const FileBytes board_files = BoardFiles(board);
  const Outcome run = RunBoard(board, std::nullopt);
  CheckAgrees(run);
  int refused = -1, failed = -1;
  for (int k = 0; k < 4 && refused < 0; ++k) {
    if (IsInput(targets[k])) refused = k;
  }
  for (int k = 0; k < 4 && failed < 0; ++k) {
    if (CreationError(targets[k]) != 0) failed = k;
  }
  auto report = [](int error, int k) {
    char text[64];
    std::snprintf(text, sizeof text, "Runtime error %03d at %04d:0001.", error, 4 + k);
    return std::string(text) + std::string(kHostLineEnd);
  };
  if (!finds_users) {
    Check(run.exit_code == 2, "no user files: exit 2");
    Check(run.standard_output.empty(), "no list before the user files are found");
    Check(run.files == board_files, "a file changed or made without the user files");
  } else if (refused >= 0) {
    Check(run.exit_code == 5, "a list over an input is refused with 5");
    Check(run.standard_output == report(5, refused), "the refusal's report");
    Check(run.files == board_files, "a file changed or made although the guard refused a list");
  } else if (failed >= 0) {
    const int error = CreationError(targets[failed]);
    Check(run.exit_code == error, "the first list that cannot be planned ends the run");
    Check(run.standard_output.ends_with(report(error, failed)), "the planning failure's report");
    // Nothing is published, nothing written in place: no file made, none changed.
    Check(run.files == board_files, "a file changed or made although the run failed");
  } else if (short_userspb) {
    Check(run.exit_code == kErrorRead, "a short USERSPB.BBS ends with 100");
    Check(run.standard_output.ends_with("Runtime error 100 at 0003:0003." +
                                        std::string(kHostLineEnd)),
          "the short read's report");
    // Replaced lists keep their old bytes; a list written in place is cut, a
    // beginning of what the same board with a whole USERSPB.BBS writes there.
    Board whole = board;
    whole.userspb = UsersPbFileBytes(users);
    const Outcome complete = RunBoard(whole, std::nullopt);
    Check(complete.exit_code == 0, "the board with a whole USERSPB.BBS ends with 0");
    for (const auto& [path, bytes] : run.files) {
      const auto before = board_files.find(path);
      Check(before != board_files.end(), "a file made although the run failed");
      Check(bytes == before->second ||
                (WrittenInPlace(path, targets) && complete.files.at(path).starts_with(bytes)),
            "a file replaced although the run failed");
    }
  } else {
    Check(run.exit_code == 0, "a run whose lists can all be written ends with 0");
    for (Target t : {Target::kStandardOutput, Target::kA, Target::kB, Target::kOld,
                     Target::kNamedLikeUsers, Target::kTwin, Target::kOwnLink, Target::kTheirLink,
                     Target::kHardLinks, Target::kSticky, Target::kReadOnlyOld}) {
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
        const std::optional<std::string> path = FileOfTarget(t);
        const auto before = path ? board_files.find(*path) : board_files.end();
        Check(t == Target::kStandardOutput
                  ? bytes->empty()
                  : (before == board_files.end() ? bytes == nullptr
                                                 : bytes != nullptr && *bytes == before->second),
              "a target no list names was written");
        continue;
      }
      Check(bytes != nullptr, "a list target was not written");
      Check(bytes->size() == expected, "a target does not hold every list that names it");
      if (count == 1) Check(*bytes == list[only], "a list differs from a plain run's");
    }
    if (std::find(std::begin(targets), std::end(targets), Target::kHardLinks) !=
        std::end(targets)) {
      Check(run.files.at("/board/lists/TWO.BAK") == run.files.at(kTwoNames),
            "a file with two names was not written in place");
    }
    // The check's plan says which lines share a file, as the run shared them,
    // and which lists it writes in place.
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
      Check(
          shared || InPlace(targets[k]) == (said.find(": written in place: ") != std::string::npos),
          "the check's plan does not say which lists are written in place");
    }
    Check(run.files.size() == FilesAfter(board_files, targets), "a file made that no list names");
  }

  // A host fault somewhere in the same run: whatever it ends with, every file
  // that is replaced holds what it held before or the clean run's whole list,
  // those of earlier lines published first; one written in place holds its old
  // bytes or a beginning of the clean run's; no file is made that the clean run
  // did not make.
  if (in.empty()) return 0;
  static const HostOp kOps[] = {
      HostOp::kLookup,         HostOp::kReadDirectory,  HostOp::kOpenDirectory, HostOp::kReadLink,
      HostOp::kOpenForReading, HostOp::kOpenForWriting, HostOp::kNewFile,       HostOp::kRead,
      HostOp::kWrite,          HostOp::kLock,           HostOp::kTruncate,      HostOp::kSync,
      HostOp::kLink,           HostOp::kPublish,        HostOp::kRemove,        HostOp::kClose};
  static const int kErrors[] = {2, 3, 4, 5, 101};
  Fault fault;
  fault.at = 1 + in.Below(60);
  if (in.Bit()) fault.only = in.Pick(kOps);
  fault.effect = static_cast<Fault::Effect>(in.Below(3));
  fault.error = in.Pick(kErrors);
  fault.sticky = in.Bit();
  // The check goes first and counts operations too: its faults are its own.
  const Outcome faulted = RunBoard(board, fault);
  // A removal the host refuses leaves its temporary name: the only file a
  // faulted run may leave that the clean run did not.
  const bool removal_hit =
      (!fault.only || *fault.only == HostOp::kRemove) &&
      (fault.sticky || (faulted.faulted && faulted.faulted->op == HostOp::kRemove));
  for (const auto& [path, bytes] : faulted.files) {
    const auto clean = run.files.find(path);
    if (clean == run.files.end()) {
      Check(removal_hit && path.find("/.callerscope-") != std::string::npos,
            "a file the clean run never made");
      continue;
    }
    const auto before = board_files.find(path);
    const bool old = before != board_files.end() && bytes == before->second;
    if (WrittenInPlace(path, targets)) {
      Check(old || clean->second.starts_with(bytes), "a list written in place is not a beginning");
    } else {
      Check(old || bytes == clean->second,
            "a list neither its old self nor the clean run's whole list");
    }
  }
  // A faulted run that fails replaces a file only when the fault came inside the
  // publication, after every list was written and flushed.
  bool replaced = false;
  for (const auto& [path, bytes] : faulted.files) {
    const auto before = board_files.find(path);
    replaced = replaced || (!WrittenInPlace(path, targets) &&
                            (before == board_files.end() || bytes != before->second));
  }
  if (replaced && faulted.exit_code != 0) {
    const HostOp op = faulted.faulted ? faulted.faulted->op : HostOp::kLookup;
    Check(op == HostOp::kLink || op == HostOp::kPublish || op == HostOp::kRemove ||
              op == HostOp::kClose,
          "a file replaced by a run that failed before its publication");
  }
  if (run.exit_code == 0) {
    // Published in the order of the lines: once a replaced list is old, so is every later one.
    bool old_seen = false;
    for (int k = 0; k < 4; ++k) {
      // A file that lines share is published in the turn of the first of them.
      const bool later = std::find(targets, targets + k, targets[k]) != targets + k;
      if (later || InPlace(targets[k]) || targets[k] == Target::kStandardOutput) continue;
      const std::string* now = FileOf(faulted, targets[k]);
      const std::string* whole = FileOf(run, targets[k]);
      const std::optional<std::string> path = FileOfTarget(targets[k]);
      const auto before = path ? board_files.find(*path) : board_files.end();
      const bool is_old =
          before == board_files.end() ? now == nullptr : now != nullptr && *now == before->second;
      const bool is_new = now != nullptr && whole != nullptr && *now == *whole;
      Check(!(old_seen && is_new && !is_old), "a list published before a list of an earlier line");
      old_seen = old_seen || (is_old && !is_new);
    }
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
      {HostOp::kOpenDirectory, "/board/www"},
      {HostOp::kReadLink, "/board/lists/LINKED.TXT"},
      {HostOp::kReadLink, "/board/lists/DANGLING.TXT"},
      {HostOp::kLookup, "/board/www/linked.txt"},
      {HostOp::kLookup, "/board/pub/OTHERS.TXT"},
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
