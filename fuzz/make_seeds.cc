// Writes the seed corpora of the fuzz harnesses: make_fuzz_seeds <corpus dir>
// fills <corpus dir>/<harness> for each harness.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "fuzz/terminal_ops.h"
#include "tools/record_writer.h"
#include "userbase/records.h"

namespace callerscope {
namespace {

void Write(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The run harness's input: the split, the options byte, USERS.BBS, USERSPB.BBS.
std::string RunInput(const std::string& users, const std::string& userspb, uint8_t options) {
  std::string input;
  input += static_cast<char>(users.size() & 0xFF);
  input += static_cast<char>((users.size() >> 8) & 0xFF);
  input += static_cast<char>(options);
  return input + users + userspb;
}

void WriteConfigSeeds(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  const std::string example =
      "Jane Doe\r\nHarbour Lights BBS\r\n2\r\n30\r\nC:\\BBS\r\nC:\\BBS\\TXT\\ALLCARDS.TXT\r\n"
      "C:\\BBS\\TXT\\NEWCARDS.TXT\r\nC:\\BBS\\TXT\\ALLLINES.TXT\r\nC:\\BBS\\TXT\\NEWLINES."
      "TXT\r\n1\r\n";
  Write(dir / "example_crlf", example);
  std::string lf = example, cr = example;
  for (size_t pos; (pos = lf.find("\r\n")) != std::string::npos;) lf.erase(pos, 1);
  for (size_t pos; (pos = cr.find("\r\n")) != std::string::npos;) cr.erase(pos + 1, 1);
  Write(dir / "example_lf", lf);
  Write(dir / "example_cr", cr);
  Write(dir / "ctrl_z_on_line_7",
        "Sysop\r\nBBS\r\n1\r\n$1E\r\nC:\r\n\r\n\x1A"
        "C:\\NEW.TXT\r\nC:\\ALL.TXT\r\nNL.TXT\r\n2\r\n");
  Write(dir / "numbers", "A\r\nB\r\n12\r\n  -5\r\n\\\r\na\r\nb\r\nc\r\nd\r\n1x\r\nextra\r\n");
  Write(dir / "long_lines", std::string(300, 'S') + "\r\n" + std::string(256, 'B') + "\r\n2\r\n" +
                                "+7\r\n" + std::string(255, 'P') + "\r\n");
  Write(dir / "five_lines", "x\r\ny\r\n\r\n30 \r\nC:\\BBS\\");
  Write(dir / "empty", "");
}

std::vector<UserFields> Users(uint32_t count, uint32_t seed) {
  SampleProfile profile;
  profile.count = count;
  profile.seed = seed;
  return SampleUsers(profile);
}

void WriteRunSeeds(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  Write(dir / "empty_base", RunInput("", "", 0x00));

  std::vector<UserFields> one = Users(1, 7);
  Write(dir / "one_user", RunInput(UsersFileBytes(one), UsersPbFileBytes(one), 0x00));

  std::vector<UserFields> five = Users(5, 1996);
  Write(dir / "five_users_sysop_format2",
        RunInput(UsersFileBytes(five), UsersPbFileBytes(five), 0x10 | 0x02));
  Write(dir / "five_users_record_order_format_x",
        RunInput(UsersFileBytes(five), UsersPbFileBytes(five), 0x01 | 0x04 | 0x20));

  std::vector<UserFields> three = Users(3, 42);
  std::string short_pb = UsersPbFileBytes(three).substr(0, 2 * userspb_layout::kRecordSize);
  Write(dir / "short_userspb", RunInput(UsersFileBytes(three), short_pb, 0x00));
  Write(dir / "partial_users_record",
        RunInput(UsersFileBytes(three) + std::string(500, 'x'), UsersPbFileBytes(three), 0x06));

  std::vector<UserFields> control(2);
  control[0].name = std::string("Evil\x1B[2J\r\nName\a\x00X", 17);
  control[0].location = "Here\x1B]0;title\x07";
  control[0].alias = "\r\r\n\n";
  control[0].first_date = "";
  control[0].last_date = "        ";
  control[1].name = "Max Counts";
  control[1].credit = control[1].msgs_posted = control[1].security = control[1].no_calls = 65535;
  control[1].uploads = control[1].downloads = control[1].downloads_k = 65535;
  control[1].uploads_k = 1;
  control[1].minutes_online = 65535;
  control[1].flags = {0xFF, 0xFF, 0xFF, 0xFF};
  Write(dir / "control_bytes_raw",
        RunInput(UsersFileBytes(control), UsersPbFileBytes(control), 0x08 | 0x10));

  const std::string ff_users(users_layout::kRecordSize, '\xFF');
  const std::string ff_pb(userspb_layout::kRecordSize, '\xFF');
  Write(dir / "all_ff", RunInput(ff_users + ff_users, ff_pb + ff_pb, 0x02));
  Write(dir / "all_zero", RunInput(std::string(users_layout::kRecordSize, '\0'),
                                   std::string(userspb_layout::kRecordSize, '\0'), 0x00));
}

// The input of a harness that reads a stream of choices (fuzz/fuzz_support.h):
// one byte a choice, two for a number in a range.
class Choices {
 public:
  Choices& operator()(std::initializer_list<int> bytes) {
    for (int b : bytes) bytes_ += static_cast<char>(b);
    return *this;
  }
  Choices& Number(int value, int low) {
    const int v = value - low;
    bytes_ += static_cast<char>(v & 0xFF);
    bytes_ += static_cast<char>(v >> 8);
    return *this;
  }
  Choices& Text(const std::string& text) {
    bytes_ += static_cast<char>(0);  // not a text of the table
    bytes_ += static_cast<char>(text.size());
    bytes_ += text;
    return *this;
  }
  // A run of bytes as FuzzInput::Bytes reads it: its length, then the bytes.
  Choices& Bytes(const std::string& bytes) {
    bytes_ += static_cast<char>(bytes.size());
    bytes_ += bytes;
    return *this;
  }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

void WriteTerminalSeeds(const std::filesystem::path& dir) {
  using namespace terminal_ops;
  std::filesystem::create_directories(dir);
  Write(dir / "empty", "");
  Choices run;  // paced, with the banner: the screens of a whole run
  run({1, 1, kScreen, kPanel, kScreen, kWorking, kNames}).Number(40, 1);
  for (int n = 0; n < 40; ++n) run({n % 7});
  run({kSettle, kScreen, kFinal, kShowHeld});
  Write(dir / "run_screens", run.bytes());

  Choices small;  // resizes from 1 x 1 to 300 x 100 around the screens
  small({0, 1, kResize}).Number(1, 1).Number(1, 1);
  small({kScreen, kPanel, kResize}).Number(40, 1).Number(10, 1);
  small({kScreen, kWorking, kNames}).Number(30, 1);
  for (int n = 0; n < 30; ++n) small({0});
  small({kResize}).Number(300, 1).Number(100, 1);
  small({kDisturb, kScreen, kFinal, kResize}).Number(80, 1).Number(24, 1)({kShowHeld});
  Write(dir / "resizes", small.bytes());

  Choices broken;  // a break while names scroll, then the break shown again
  broken({1, 1, kScreen, kWorking, kNames}).Number(10, 1);
  for (int n = 0; n < 10; ++n) broken({3});
  broken({kBreak, kNames}).Number(5, 1)({0, 0, 0, 0, 0, kShowBreak, kClock, 200, kSettle});
  Write(dir / "break_while_names_scroll", broken.bytes());

  Choices raw;  // every kind of byte, in windows and colours, inline and on the screen
  std::string bytes;
  for (int b = 0; b < 256; b += 3) bytes += static_cast<char>(b);
  raw({0, 0, kWriteText}).Text(bytes)({kSetAttribute, 0x8F, kWriteLine}).Text("\x1B[31m\x9B\x7F");
  raw({kClearWindow, kSetWindow}).Number(70, 0).Number(20, 0).Number(80, 0).Number(25, 0);
  raw({kSetBackground, 4, kBrighten, kWriteText}).Text(bytes)({kDim, kRestoreNormal});
  raw({kMoveTo}).Number(82, -1).Number(0, -1)({kMoveTo}).Number(11, -1).Number(6, -1);
  raw({kDecoration, 1, kScreen, kFrame}).Number(1, 0).Number(1, 0).Number(80, 0).Number(25, 0);
  raw({1, 0x1F, 3, kDecoration, 0, kWriteText}).Text(bytes);
  Write(dir / "control_bytes_in_windows", raw.bytes());

  Choices long_run;  // a paced run of a large board: thousands of names, resized as they scroll
  long_run({1, 1, kScreen, kPanel, kClock, 250, kScreen, kWorking});
  for (int round = 0; round < 60; ++round) {
    long_run({kNames}).Number(60, 1);
    for (int n = 0; n < 60; ++n) long_run({(n * 7 + round) % 8});
    if (round % 10 == 3) long_run({kResize}).Number(40 + round, 1).Number(12 + round % 20, 1);
    if (round % 10 == 7) long_run({kResize}).Number(80, 1).Number(25, 1)({kDisturb});
    if (round % 15 == 0) long_run({kSettle, kClock, 25});
  }
  long_run({kBreak, kNames}).Number(3, 1)({1, 2, 3, kShowBreak, kSettle});
  Write(dir / "long_run_with_resizes", long_run.bytes());
}

// Names of the path harness's table, by their place in it.
enum { kBbs, kBbsUpper, kBbsMixed, kUsersLower, kUsersUpper, kUsersMixed, kTxt, kTxtUpper, kA };
enum { kCfgLower = 10, kDots = 14, kDriveLike = 15, kWithNul = 20, kLong = 21, kLongUpper = 22 };

// A name of the table with no case flipped, or (below 0) raw bytes.
struct TreeName {
  int index = -1;
  std::string raw;
  TreeName(int i) : index(i) {}  // NOLINT(google-explicit-constructor): a table's place
  TreeName(const char* bytes) : raw(bytes) {}  // NOLINT(google-explicit-constructor)
};
Choices& Name(Choices& c, const TreeName& name) {
  return name.index >= 0 ? c({1, name.index, 0}) : c.Text(name.raw);
}

// The entries of a tree as fuzz/path_trees.h reads them.
enum { kDirectory = 0, kFile = 2, kDevice = 3, kFifo = 4, kLink = 5, kHardLink = 7 };
enum { kSelf = 0, kRoot = 4, kOther = 5 };  // owners; the process's own where it may give no other
enum { kMode755 = 0, kMode775 = 3, kMode777 = 4, kSticky1777 = 5 };
// A link's target: where it starts ("" 0, "/" 2, "../" 3, "./" 4), its names
// (".." as -2), and whether it ends in a separator.
struct Target {
  int start = 0;
  std::vector<TreeName> names;
  bool directory = false;
};
Choices& Entry(Choices& c, int kind, const std::vector<TreeName>& names, int owner = kSelf,
               int mode = kMode755, const Target& target = {}, int file = 0) {
  c({kind, static_cast<int>(names.size()) - 1});
  for (const TreeName& name : names) Name(c, name);
  if (kind == kLink) {
    c({target.start, static_cast<int>(target.names.size()) - 1});
    for (size_t i = 0; i < target.names.size(); ++i) {
      const bool more = i + 1 < target.names.size();
      if (more) c({target.names[i].index == -2 ? 0 : 1});
      if (target.names[i].index != -2) Name(c, target.names[i]);
    }
    c({target.directory ? 0 : 1});
  }
  if (kind == kHardLink) c({file});
  c({owner});
  if (kind == kDirectory) c({mode});
  return c;
}
// A path as SomePath reads it: a drive (0 none, 2 "C:", 6 "D:"), a separator
// first (-1 none, 0 "\", 1 "/"), its parts ("." as -3, ".." as -2), a separator
// after the last (-1 none), and a name after a NUL (-1 none).
Choices& Path(Choices& c, int drive, int first, const std::vector<TreeName>& parts, int last = -1,
              int after_nul = -1) {
  c({drive});
  if (first < 0) {
    c({0});
  } else {
    c({1, first});
  }
  c({static_cast<int>(parts.size())});
  for (size_t i = 0; i < parts.size(); ++i) {
    const TreeName& part = parts[i];
    if (part.index == -3) {
      c({0});
    } else if (part.index == -2) {
      c({1});
    } else {
      Name(c({2}), part);
    }
    if (i + 1 < parts.size()) {
      c({0});  // "\" between parts
    } else if (last < 0) {
      c({0});
    } else {
      c({1, last});
    }
  }
  if (after_nul < 0) return c({1});
  return Name(c({0}), after_nul);
}

const TreeName kDot = -3, kDotDot = -2;

void WritePathSeeds(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  Write(dir / "empty", "");
  Choices
      cases;  // BBS and bbs side by side, USERS.BBS in one, a file where a directory is looked for
  cases({0, 6});
  Entry(cases, kDirectory, {kBbsUpper});
  Entry(cases, kDirectory, {kBbs});
  Entry(cases, kFile, {kBbsUpper, kUsersUpper});
  Entry(cases, kFile, {kBbsUpper, kUsersLower});
  Entry(cases, kDirectory, {kBbs, kTxt});
  Entry(cases, kFile, {kCfgLower});
  cases({4});
  Path(cases, 0, 0, {kBbsMixed, kUsersMixed});
  Path(cases, 2, -1, {kBbs, kDotDot, kBbsUpper}, 1);
  Path(cases, 0, -1, {kCfgLower, kTxt});
  Path(cases, 0, -1, {kBbsUpper}, 0, kTxt);
  Path(cases, 0, 1, {kBbs, kTxt}, 1);
  cases({1, 2, 1});  // a fault at the second operation, every one from there
  Write(dir / "case_variants_and_a_file_as_directory", cases.bytes());

  Choices names;  // dots, a drive-like name, long names, a name with a NUL
  names({1, 5});
  Entry(names, kDirectory, {kDots});
  Entry(names, kDirectory, {kDriveLike});
  Entry(names, kFile, {kLong});
  Entry(names, kFile, {kBbs, kLongUpper});
  Entry(names, kFile, {kWithNul});
  names({3});
  Path(names, 0, 1, {kLong});
  Path(names, 0, -1, {kDriveLike, kDots, kLongUpper});
  Path(names, 2, 0, {kDots, kDot, "NNNNNNNNNNNN"}, 0);
  Path(names, 6, -1, {kLong, kLong});
  Write(dir / "dots_drives_and_long_names", names.bytes());

  Choices windows;  // in /bbs: D:bbs, C:USERS.BBS, C:..\bbs\users.bbs, \BBS\USERS.BBS\a
  windows({1, 2});
  Entry(windows, kFile, {kBbs, kUsersUpper});
  Entry(windows, kDirectory, {kTxt});
  windows({3});
  Path(windows, 6, -1, {kBbs});
  Path(windows, 2, -1, {kUsersUpper});
  Path(windows, 2, -1, {kDotDot, kBbs, kUsersLower});
  Path(windows, 0, 0, {kBbsUpper, kUsersUpper, kA});
  Write(dir / "windows_drives_dotdot_and_a_file_as_directory", windows.bytes());

  Choices drive;  // a drive alone, and one with a NUL and a name after it
  drive({1, 1});
  Entry(drive, kFile, {kBbs, kUsersUpper});
  drive({2});
  Path(drive, 2, -1, {});
  Path(drive, 2, -1, {}, -1, kUsersUpper);
  Path(drive, 3, -1, {kUsersLower});
  Write(dir / "a_drive_alone", drive.bytes());

  // Links of the run's user, of root and of another user, to a directory, to a
  // file, up and round and to nothing; a hard link, a FIFO, a sticky directory.
  Choices links;
  links({0, 12});
  Entry(links, kDirectory, {kBbs});
  Entry(links, kFile, {kBbs, kUsersUpper});
  Entry(links, kLink, {"mine"}, kSelf, 0, {0, {kBbs}});
  Entry(links, kLink, {"theirs"}, kOther, 0, {0, {kBbs}});
  Entry(links, kLink, {"roots"}, kRoot, 0, {2, {kBbs}, true});
  Entry(links, kLink, {"loop"}, kSelf, 0, {0, {"loop"}});
  Entry(links, kLink, {"dangling"}, kSelf, 0, {0, {"nowhere"}});
  Entry(links, kHardLink, {kBbs, "two"}, kSelf, 0, {}, 0);
  Entry(links, kFifo, {kBbs, "fifo"});
  Entry(links, kDirectory, {"pub"}, kRoot, kSticky1777);
  Entry(links, kLink, {"pub", "l"}, kOther, 0, {3, {kBbs, kUsersUpper}});
  Entry(links, kDirectory, {kTxt}, kOther, kMode777);
  links({5});
  Path(links, 0, -1, {"mine", kUsersLower});
  Path(links, 0, -1, {"theirs", kUsersUpper});
  Path(links, 0, 0, {"roots", kUsersLower});
  Path(links, 0, -1, {"loop", "x"});
  Path(links, 0, -1, {"dangling"});
  Path(links, 2, 0, {"PUB", "L"});
  Write(dir / "links_of_three_owners", links.bytes());
}

// Places in the tables of the configuration-shape harness.
enum {
  kStdout = 0,
  kListA = 1,
  kListACase = 2,
  kListADot = 3,
  kListADotDot = 4,
  kListB = 5,
  kListOld = 7,
  kListUsers = 9,
  kListUsersLower = 10,
  kListUsersDotDot = 11,
  kListUsersDrive = 12,
  kListUsersPb = 14,
  kListConfig = 15,
  kListConfigDotDot = 17,
  kListDirectory = 19,
  kListNoDirectory = 20,
  kListConfigAsDirectory = 22,
  kListNul = 24,
  kListNamedLikeUsers = 25,
  kListNamedLikeUsersDrive = 26,
  kListOwnLink = 28,
  kListDangling = 30,
  kListTheirLink = 31,
  kListTheirDirectory = 32,
  kListTheirFifo = 33,
  kListOwnFifo = 34,
  kListHardLinks = 35,
  kListHardLinksOtherName = 36,
  kListSticky = 37,
  kListTheirStickyLink = 38,
  kListReadOnlyNew = 39,
  kListReadOnlyOld = 40,
};
// The board's shape: the twin of USERS.BBS beside it, a short USERSPB.BBS, new
// files under temporary names.
enum { kPlainBoard = 0, kTwin = 1, kShortUsersPb = 2, kNamedNewFiles = 4 };
// Places in the shape harness's table of operations a fault may be limited to.
enum { kOpNewFile = 6, kOpWrite = 8, kOpSync = 11, kOpLink = 12, kOpPublish = 13, kOpRemove = 14 };
enum { kCrLf, kCr, kLf };

// The shape harness's input: users, seed and board, the ten lines, the file's
// shape, then the faults.
std::string Shape(int users, std::initializer_list<int> lists, int system_path, int written,
                  bool last_ends, int ctrl_z, const std::vector<int>& ends,
                  std::initializer_list<int> fault = {}, int board = kPlainBoard) {
  Choices c;
  c({users, 7, board, 1, 1, 1, 1, system_path});
  for (int list : lists) c({list});
  c({1, written, last_ends ? 1 : 0, ctrl_z});
  // One line end for each line written before the Ctrl-Z.
  for (int i = 0; i < std::min(written, ctrl_z); ++i) c({ends[static_cast<size_t>(i)]});
  return c(fault).bytes();
}

void WriteConfigShapeSeeds(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  // The same line end for every line.
  const auto all = [](int end) { return std::vector<int>(13, end); };
  Write(dir / "ten_lines_crlf",
        Shape(3, {kListA, kListB, kListOld, kStdout}, 0, 10, true, 15, all(kCrLf)));
  Write(dir / "one_file_four_spellings_lf",
        Shape(2, {kListA, kListACase, kListADot, kListADotDot}, 2, 12, true, 15, all(kLf)));
  Write(dir / "five_lines_cr",
        Shape(1, {kListA, kListB, kListA, kListB}, 3, 5, false, 15, all(kCr)));
  Write(dir / "users_through_dotdot",
        Shape(4, {kListA, kListUsersDotDot, kListB, kStdout}, 4, 10, true, 15, all(kCrLf)));
  Write(dir / "userspb_and_config",
        Shape(2, {kStdout, kListConfigDotDot, kListUsersPb, kListA}, 5, 11, false, 15,
              {kCr, kLf, kCrLf, kCr, kLf, kCrLf, kCr, kLf, kCrLf, kCr, kLf}));
  Write(dir / "config_as_directory_on_line_7",
        Shape(3, {kListB, kListConfigAsDirectory, kStdout, kListADotDot}, 2, 12, true, 12,
              all(kCrLf)));
  Write(dir / "directory_and_missing_directory",
        Shape(1, {kListA, kListDirectory, kListNoDirectory, kListB}, 1, 10, true, 15, all(kLf)));
  Write(dir / "ctrl_z_before_line_8",
        Shape(2, {kListA, kListB, kListUsersDrive, kListConfig}, 0, 10, true, 7, all(kCrLf)));
  Write(dir / "nul_list_line",
        Shape(2, {kListA, kListNul, kListB, kListOld}, 0, 10, true, 15, all(kCrLf)));
  Write(dir / "no_user_files",
        Shape(2, {kListA, kListB, kListOld, kStdout}, 6, 10, true, 15, all(kCrLf)));
  Write(dir / "write_fault", Shape(5, {kListA, kListA, kStdout, kListB}, 0, 10, true, 15,
                                   all(kCrLf), {0, 1, kOpWrite, 2, 4, 0}));
  Write(dir / "input_names_elsewhere",
        Shape(2, {kListNamedLikeUsers, kListA, kListNamedLikeUsersDrive, kStdout}, 2, 10, true, 15,
              all(kCrLf)));
  // bbs/ holds users.bbs, the input, and USERS.BBS, another file; lines name each.
  Write(dir / "users_beside_its_twin", Shape(3, {kListA, kListUsersDrive, kListB, kListUsersLower},
                                             2, 10, true, 15, all(kCrLf), {}, kTwin));
  Write(dir / "twin_alone", Shape(3, {kListA, kListB, kListUsersDrive, kStdout}, 0, 10, true, 15,
                                  all(kCrLf), {}, kTwin));
  Write(dir / "short_userspb", Shape(4, {kListA, kListB, kListOld, kStdout}, 2, 10, true, 15,
                                     all(kCrLf), {}, kShortUsersPb));
  // A clean run, a position fault, then a standing refusal of USERS.BBS's open.
  Write(dir / "standing_refusal", Shape(3, {kListA, kListB, kListOld, kStdout}, 0, 10, true, 15,
                                        all(kCrLf), {0, 0, 0, 0, 0, 16, 3}));
  // The user's own link into a missing directory: 3 at NewCards, in the check too.
  Write(dir / "dangling_link", Shape(2, {kListA, kListDangling, kListB, kStdout}, 0, 10, true, 15,
                                     all(kCrLf), {0, 0, 0, 0, 0, 13, 3}));
  // A run that ends 0 over links and special files: the user's link to a file
  // not yet there, another user's link replaced, a file with two names and
  // another user's file in a sticky directory written in place; its third
  // publication refused, then a standing refusal of reading the user's link.
  Write(dir / "links_and_files_in_place",
        Shape(3, {kListOwnLink, kListTheirLink, kListHardLinks, kListSticky}, 2, 10, true, 15,
              all(kCrLf), {1, 1, kOpPublish, 0, 3, 0, 12, 3}));
  // With temporary names, the first publication refused: the other names go.
  Write(dir / "temporary_names_and_a_refused_publication",
        Shape(3, {kListA, kListTheirLink, kListHardLinksOtherName, kListOwnFifo}, 0, 10, true, 15,
              all(kCrLf), {0, 1, kOpPublish, 0, 3, 0}, kNamedNewFiles));
  // A run that fails with temporary names whose removal is refused: they stay.
  Write(dir / "a_refused_removal_leaves_its_name",
        Shape(3, {kListA, kListB, kListTheirLink, kStdout}, 0, 10, true, 15, all(kCrLf),
              {0, 1, kOpRemove, 0, 3, 1}, kShortUsersPb | kNamedNewFiles));
  // The link of an unnamed new file to its temporary name refused.
  Write(dir / "refused_link", Shape(2, {kListA, kListB, kListOld, kListOwnLink}, 0, 10, true, 15,
                                    all(kCrLf), {1, 1, kOpLink, 0, 3, 0}));
  // Another user's FIFO, link among the directories and link in a sticky directory.
  Write(dir / "another_users_fifo",
        Shape(2, {kListOwnFifo, kListTheirFifo, kListA, kStdout}, 0, 10, true, 15, all(kCrLf)));
  Write(dir / "another_users_directory_link",
        Shape(2, {kListA, kListB, kListTheirDirectory, kListTheirStickyLink}, 0, 10, true, 15,
              all(kCrLf)));
  Write(dir / "another_users_link_in_a_sticky_directory",
        Shape(2, {kListTheirStickyLink, kListB, kListA, kStdout}, 0, 10, true, 15, all(kCrLf)));
  // A directory the user may not write: a list there written in place, a new
  // name there refused with 5; a write refused in the first.
  Write(dir / "a_directory_the_user_may_not_write",
        Shape(3, {kListA, kListReadOnlyOld, kListB, kStdout}, 0, 10, true, 15, all(kCrLf),
              {3, 1, kOpWrite, 2, 4, 0}));
  Write(
      dir / "a_new_name_where_none_may_be_made",
      Shape(1, {kListReadOnlyOld, kListReadOnlyNew, kListB, kStdout}, 0, 10, true, 15, all(kCrLf)));
  // A flush refused in a run that ends 0, and the twin written.
  Write(dir / "refused_flush_beside_the_twin",
        Shape(3, {kListUsersDrive, kListA, kListHardLinks, kListUsersDotDot}, 2, 10, true, 15,
              all(kCrLf), {1, 1, kOpSync, 0, 4, 0}, kTwin));
}

// Stems that share long prefixes, as fuzz/many_names.h reads them, and a seed.
Choices& Stems(Choices& c, const std::vector<std::string>& stems, const std::string& tails) {
  c({static_cast<int>(stems.size()) - 1});
  for (const std::string& stem : stems) c.Bytes(stem);
  c.Bytes(tails);
  return c({1, 9, 9, 6, 0, 0, 0, 42});
}

void WriteSortSeeds(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  Write(dir / "empty", "");
  Choices names;  // 20,000 names by their keys: surnames that run into each other
  names({0}).Number(20000, 0)({1});  // tier 0: up to 20,000
  Stems(names, {"John Smith", "Mary Smith", "Smith", "Smithers", "A Smith", "Smith ", " Smith"},
        " ahS");
  Write(dir / "twenty_thousand_names", names.bytes());
  Choices keys;  // 3,000 keys of 35 bytes that differ only at their end, and prefixes of them
  keys({1}).Number(3000, 0)({0});  // tier 1: up to 3,000
  const std::string long_key(34, 'k');
  Stems(keys, {long_key + "\xFF", long_key + "\x80", long_key + " ", long_key, ""},
        std::string("\0\x7F\xFF a", 5));
  Write(dir / "long_shared_prefixes", keys.bytes());
}

void WriteLargeBoardSeeds(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  Write(dir / "empty", "");
  Choices small;  // 40 users by surname
  small({0, 40, 0});
  Stems(small, {"Anna Zorro", "Anna smith", "Jane Doe", "Smith"}, " xZ");
  Write(dir / "forty_by_surname", small.bytes());
  Choices ten_thousand;  // 10,001 users by surname: the five-digit user number
  ten_thousand({2}).Number(10001, 9990)({0});
  Stems(ten_thousand, {"Peter Miller", "Peter Millers", "Miller", "Millerson Peter"}, " eM");
  Write(dir / "ten_thousand_and_one", ten_thousand.bytes());
  Choices record_order;  // 2,000 users in record order
  record_order({1}).Number(2000, 0)({1});
  Stems(record_order,
        {"J\x81rgen B\x84"
         "cker",
         "\x8E"
         "rger Max"},
        "\x84 ");
  Write(dir / "two_thousand_in_record_order", record_order.bytes());
}

}  // namespace
}  // namespace callerscope

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_fuzz_seeds <corpus dir>\n");
    return 2;
  }
  const std::filesystem::path root(argv[1]);
  callerscope::WriteConfigSeeds(root / "config_fuzzer");
  callerscope::WriteRunSeeds(root / "run_fuzzer");
  callerscope::WriteTerminalSeeds(root / "terminal_fuzzer");
  callerscope::WritePathSeeds(root / "path_fuzzer");
  callerscope::WritePathSeeds(root / "posix_host_fuzzer");  // the same trees, built on disk
  callerscope::WriteConfigShapeSeeds(root / "config_shape_fuzzer");
  callerscope::WriteSortSeeds(root / "sort_fuzzer");
  callerscope::WriteLargeBoardSeeds(root / "large_board_fuzzer");
  return 0;
}
