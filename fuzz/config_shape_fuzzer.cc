// Whole runs on the in-memory host whose clsc.cfg varies in shape: fewer or more
// than ten lines, every line end (CR LF, CR, LF, none on the last line), a
// Ctrl-Z, empty list lines, list lines that name one file in several spellings,
// that name the user files or clsc.cfg through case variants and "..", a
// directory, a missing directory or a file where a directory is expected; on a
// small random user base, and once more with a host fault.
//
// Every list line is drawn from spellings of known targets, so the outcome is
// known: exit 2 without the user files; else 5 at the first list that names an
// input, before any list exists; else the failure of the first list that cannot
// be created (2, 3 or 5 at its 0001); else 0. The run that ends 0 holds in each
// target what a run with four plain list files writes, every list of a shared
// target in it. Always: nothing of the inputs is truncated or written, the
// report's number is the exit code, and a run with a host fault leaves in every
// file a prefix of what the run without it wrote.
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

enum class Target {
  kStandardOutput,
  kA,
  kB,
  kOld,
  kUsers,
  kUsersPb,
  kConfig,
  kDirectory,
  kNoDirectory,
  kNoName
};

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
};

// The working directory is /board.
const Spelling kListLines[] = {
    {"", Target::kStandardOutput},
    {"/board/lists/A.TXT", Target::kA},
    {"C:\\BOARD\\LISTS\\a.txt", Target::kA},
    {"lists/./A.TXT", Target::kA},
    {"Lists\\..\\lists\\a.TXT", Target::kA},
    {"/board/lists/b.txt", Target::kB},
    {"LISTS\\B.TXT", Target::kB},
    {"/board/lists/old.txt", Target::kOld},
    {"lists/OLD.TXT", Target::kOld},
    {"/board/bbs/USERS.BBS", Target::kUsers},
    {"bbs/users.bbs", Target::kUsers},
    {"/board/lists/../BBS/Users.Bbs", Target::kUsers},
    {"C:\\Board\\Bbs\\USERS.BBS", Target::kUsers},
    {"bbs\\userspb.bbs", Target::kUsersPb},
    {"/board/lists/../bbs/USERSPB.BBS", Target::kUsersPb},
    {"clsc.cfg", Target::kConfig},
    {"/BOARD/CLSC.CFG", Target::kConfig},
    {"lists/../Clsc.Cfg", Target::kConfig},
    {"/board/lists", Target::kDirectory},
    {"lists\\", Target::kDirectory},
    {"/board/none/x.txt", Target::kNoDirectory},
    {"lists/none/", Target::kNoDirectory},
    {"/board/clsc.cfg/x.txt", Target::kNoDirectory},
    {"bbs\\USERS.BBS\\x.txt", Target::kNoDirectory},
    {std::string_view("\0lists/A.TXT", 12), Target::kNoName},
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

// A board as a run finds it; clsc.cfg is added by the caller.
void AddBoard(MemoryFileSystem& files, const std::string& users, const std::string& userspb) {
  files.AddFile(kUsers, users);
  files.AddFile(kUsersPb, userspb);
  files.AddFile(kOldList, "the list of an earlier run\r\n");
}

struct Outcome {
  int exit_code = -1;
  std::map<std::string, std::string> files;  // every regular file and its bytes
  std::string standard_output;
};

Outcome RunBoard(const std::string& users, const std::string& userspb, const std::string& config,
                 std::optional<Fault> fault) {
  MemoryFileSystem files("/board");
  AddBoard(files, users, userspb);
  files.AddFile(kConfig, config);
  if (fault) files.InjectFault(*fault);
  Outcome outcome;
  Console console;
  outcome.exit_code = RunInMemory(files, console);
  for (const std::string& path : files.Files()) outcome.files[path] = files.Contents(path);
  outcome.standard_output = files.standard_output_bytes();
  g_context = "clsc.cfg: \"" + config + "\"\nexit " + std::to_string(outcome.exit_code) +
              ", standard output: \"" + outcome.standard_output.substr(0, 300) + "\"\n" +
              files.standard_error_bytes();

  Check(outcome.files[kUsers] == users, "USERS.BBS changed");
  Check(outcome.files[kUsersPb] == userspb, "USERSPB.BBS changed");
  Check(outcome.files[kConfig] == config, "clsc.cfg changed");
  for (const MemoryFileSystem::Operation& op : files.operations()) {
    const bool input = op.path == kUsers || op.path == kUsersPb || op.path == kConfig;
    Check(!input || (op.op != HostOp::kWrite && op.op != HostOp::kTruncate),
          "an input truncated or written");
  }
  // The report line ends the standard output, and its number is the exit code;
  // unless the fault fell on the standard output itself, or on everything.
  const int code = outcome.exit_code;
  const bool report_hit =
      fault && (fault->sticky || (files.faulted() && files.faulted()->path == "-"));
  if (code != 0 && code != 1 && code != 2 && code != 255 && !report_hit) {
    char report[64];
    std::snprintf(report, sizeof report, "Runtime error %03d at ", code);
    const std::string& out = outcome.standard_output;
    const size_t at = out.rfind("Runtime error ");
    Check(at != std::string::npos && out.compare(at, 21, report) == 0,
          "the report's number is not the exit code");
    Check(out.size() == at + 31 + kHostLineEnd.size(), "the report is not the last line");
  }
  return outcome;
}

// The file of a list target after a run: the one entry of /board/lists whose name
// matches the target's ignoring case.
const std::string* FileOf(const Outcome& outcome, std::string_view name) {
  const std::string* found = nullptr;
  for (const auto& [path, bytes] : outcome.files) {
    if (path.starts_with("/board/lists/") && EqualIgnoringAsciiCase(path.substr(13), name)) {
      Check(found == nullptr, "two files for one list target");
      found = &bytes;
    }
  }
  return found;
}

std::string_view TargetName(Target t) {
  return t == Target::kA ? "a.txt" : t == Target::kB ? "b.txt" : "old.txt";
}

}  // namespace
}  // namespace callerscope

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace callerscope;
  FuzzInput in(data, size);

  SampleProfile profile;
  profile.count = static_cast<uint32_t>(in.Below(6));
  profile.seed = in.Byte();
  const std::vector<UserFields> users = SampleUsers(profile);
  const std::string users_bytes = UsersFileBytes(users);
  const std::string userspb_bytes = UsersPbFileBytes(users);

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
    targets[k] = spelling.target;
  }
  lines[9] = SomeValue(in, "1");

  static const std::string_view kEnds[] = {"\r\n", "\r", "\n"};
  const size_t written = in.Below(14);  // lines in the file, extra ones included
  const bool last_ends = in.Bit();
  const size_t ctrl_z = in.Below(16);  // before this line; past the file's end: none
  std::string config;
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
  std::string plain_config;
  for (int i = 0; i < 10; ++i) {
    static const char* const kPlain[] = {"/board/lists/L1", "/board/lists/L2", "/board/lists/L3",
                                         "/board/lists/L4"};
    plain_config += (i == 4             ? std::string("/board/bbs")
                     : i >= 5 && i <= 8 ? kPlain[i - 5]
                                        : lines[i]);
    plain_config += "\r\n";
  }
  const Outcome plain = RunBoard(users_bytes, userspb_bytes, plain_config, std::nullopt);
  Check(plain.exit_code == 0, "a plain board ends with 0");
  std::string list[4];
  for (int k = 0; k < 4; ++k) list[k] = plain.files.at("/board/lists/L" + std::to_string(k + 1));

  const Outcome run = RunBoard(users_bytes, userspb_bytes, config, std::nullopt);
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
  // Which files a list created: only the targets' files beside the board's own.
  const size_t board_files = 4;
  if (!finds_users) {
    Check(run.exit_code == 2, "no user files: exit 2");
    Check(run.standard_output.empty(), "no list before the user files are found");
    Check(run.files.size() == board_files, "a list created without the user files");
  } else if (refused >= 0) {
    Check(run.exit_code == 5, "a list over an input is refused with 5");
    Check(run.standard_output == report(5, refused), "the refusal's report");
    Check(run.files.size() == board_files, "a list created although the guard refused one");
    Check(run.files.at(kOldList) == "the list of an earlier run\r\n",
          "a list emptied although the guard refused one");
  } else if (failed >= 0) {
    const int error = CreationError(targets[failed]);
    Check(run.exit_code == error, "the first list that cannot be created ends the run");
    Check(run.standard_output.ends_with(report(error, failed)), "the creation failure's report");
    // Nothing is published: no list file made, none replaced.
    Check(run.files.size() == board_files, "a list file made although the run failed");
    Check(run.files.at(kOldList) == "the list of an earlier run\r\n",
          "a list replaced although the run failed");
  } else {
    Check(run.exit_code == 0, "a run whose lists can all be written ends with 0");
    for (Target t : {Target::kStandardOutput, Target::kA, Target::kB, Target::kOld}) {
      size_t expected = 0;
      int only = -1, count = 0;
      for (int k = 0; k < 4; ++k) {
        if (targets[k] != t) continue;
        expected += list[k].size();
        only = k;
        ++count;
      }
      const std::string* bytes =
          t == Target::kStandardOutput ? &run.standard_output : FileOf(run, TargetName(t));
      if (count == 0) {
        Check(t == Target::kStandardOutput ? bytes->empty()
                                           : (t == Target::kOld) == (bytes != nullptr),
              "a target no list names was written");
        continue;
      }
      Check(bytes != nullptr, "a list target was not created");
      Check(bytes->size() == expected, "a target does not hold every list that names it");
      if (count == 1) Check(*bytes == list[only], "a list differs from a plain run's");
    }
    size_t created = 0;
    for (Target t : {Target::kA, Target::kB}) {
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
  const Outcome faulted = RunBoard(users_bytes, userspb_bytes, config, fault);
  for (const auto& [path, bytes] : faulted.files) {
    const auto clean = run.files.find(path);
    Check(clean != run.files.end(), "a file the clean run never made");
    Check(clean->second == bytes || (path == kOldList && bytes == "the list of an earlier run\r\n"),
          "a list neither its old self nor the clean run's whole list");
  }
  return 0;
}
