// Arbitrary bytes as a user base, listed by a whole in-process run with a fixed
// clock and a model-only console.
//
// Input: bytes 0-1 (little-endian) choose where the rest splits into USERS.BBS and
// USERSPB.BBS (taken modulo the length of the rest plus one); byte 2 chooses the
// settings:
//   bit 0     sort mode: '2' (by surname) when clear, '1' (record order) when set
//   bits 1-2  date format: '1', '2', 'x', or an empty line
//   bit 3     clear: every CR byte of the user base becomes 0x0E, so that every
//             CR LF in a list is a line end the program wrote and the lines can be
//             checked one by one; set: the bytes are used as they are
//   bit 4     the sysop's name is the Name of the first record
//   bits 5-7  NewUserDays, from a table of edge values
//
// After the run: the exit code is 0, or 100 with its report exactly when
// USERSPB.BBS has fewer whole records than USERS.BBS; every list ends with CR LF;
// on exit 0 every list opens with its header block, ends with its closing block and
// holds as many lines as its entries make (a card is 16 lines); the user files are
// byte for byte as before.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/run_driver.h"
#include "console/console.h"
#include "lists/list_frame.h"
#include "lists/list_sink.h"
#include "lists/user_card.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/host.h"
#include "platform/paths.h"
#include "testing/boards.h"
#include "testing/fixed_clock.h"
#include "testing/memory_file_system.h"
#include "testing/memory_run.h"
#include "testing/string_sink.h"
#include "testing/text_lines.h"
#include "userbase/dates.h"
#include "userbase/records.h"

namespace callerscope {
namespace {

constexpr int16_t kNewUserDays[] = {30, 0, 1, -1, 32767, -32768, 365, 20000};

// Where the board's configuration puts each list.
std::string ListPath(ListKind kind) { return "/board/lists/" + ListFileName(kind); }
constexpr size_t kHeaderLines = 7, kColumnHeaderLines = 2, kCardLines = 16;
constexpr size_t kStatisticsLines = 10, kFooterLines = 5;

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "run invariant broken: %s\n", what);
  std::abort();
}

// Splits `bytes` at CR LF; false when a CR stands anywhere but before an LF of a
// line end, or the bytes do not end with a line end.
bool SplitLines(std::string_view bytes, std::vector<std::string_view>& lines) {
  lines.clear();
  while (!bytes.empty()) {
    const size_t end = bytes.find("\r\n");
    if (end == std::string_view::npos) return false;
    const std::string_view line = bytes.substr(0, end);
    if (line.find('\r') != std::string_view::npos) return false;
    lines.push_back(line);
    bytes.remove_prefix(end + 2);
  }
  return true;
}

// The frame lines of a card (lines 1, 3, 7, 9, 11, 13, 15) and its empty last line
// do not depend on the user.
void CheckCardFrames(const std::vector<std::string_view>& lines, size_t first, size_t cards) {
  static const std::vector<std::string> frame = [] {
    StringSink sink;
    WriteUserCard(sink, UsersRecord{}, UsersPbRecord{}, 1, DateFormat::kDayMonthYear);
    std::vector<std::string_view> card;
    SplitLines(sink.bytes(), card);
    return std::vector<std::string>(card.begin(), card.end());
  }();
  for (size_t c = 0; c < cards; ++c) {
    for (size_t k : {0, 2, 6, 8, 10, 12, 14, 15}) {
      Check(lines[first + c * kCardLines + k] == frame[k], "a card's frame line");
    }
  }
}

}  // namespace
}  // namespace callerscope

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace callerscope;
  if (size < 3) return 0;
  const size_t split = static_cast<size_t>(data[0] | (data[1] << 8));
  const uint8_t options = data[2];
  std::string base(reinterpret_cast<const char*>(data + 3), size - 3);
  const bool strict = (options & 0x08) == 0;
  if (strict) {
    for (char& c : base) {
      if (c == '\r') c = '\x0E';
    }
  }
  const size_t users_size = split % (base.size() + 1);
  const std::string users = base.substr(0, users_size);
  const std::string userspb = base.substr(users_size);
  const size_t user_count = users.size() / users_layout::kRecordSize;
  const size_t userspb_count = userspb.size() / userspb_layout::kRecordSize;

  const char sort_mode = (options & 0x01) ? '1' : '2';
  struct DateChoice {
    const char* line;
    DateFormat format;
  };
  static constexpr DateChoice kDateFormats[] = {{"1", DateFormat::kDayMonthYear},
                                                {"2", DateFormat::kMonthDayYear},
                                                {"x", DateFormat::kOther},
                                                {"", DateFormat::kOther}};
  const DateChoice date_format = kDateFormats[(options >> 1) & 0x03];
  const int16_t new_user_days = kNewUserDays[options >> 5];
  std::string sysop = "Jane Doe";
  if ((options & 0x10) && user_count > 0) {
    UsersRecord first;
    std::copy(users.begin(), users.begin() + users_layout::kRecordSize, first.bytes.begin());
    sysop = std::string(first.Name());
    if (sysop.find_first_of("\r\n\x1A") != std::string::npos) sysop = "Jane Doe";
  }

  // The board lives in memory: no disk in the loop.
  MemoryFileSystem files("/board");
  files.AddFile("/board/bbs/USERS.BBS", users);
  files.AddFile("/board/bbs/USERSPB.BBS", userspb);
  files.AddDirectory("/board/lists");
  std::string config;
  for (const std::string& line :
       {sysop, std::string("Harbour Lights BBS"), std::string(1, sort_mode),
        std::to_string(new_user_days), std::string("/board/bbs"), ListPath(ListKind::kAllCards),
        ListPath(ListKind::kNewCards), ListPath(ListKind::kAllLines), ListPath(ListKind::kNewLines),
        std::string(date_format.line)}) {
    config += line + "\r\n";
  }
  files.AddFile("/board/clsc.cfg", config);

  int exit_code = -1;
  Console console;
  exit_code = RunInMemory(files, console, std::nullopt, kRunNow);
  const std::string& report = files.standard_output_bytes();

  Check(files.Contents("/board/bbs/USERS.BBS") == users, "USERS.BBS changed");
  Check(files.Contents("/board/bbs/USERSPB.BBS") == userspb, "USERSPB.BBS changed");
  Check(files.Contents("/board/clsc.cfg") == config, "clsc.cfg changed");
  for (const MemoryFileSystem::Open& open : files.opens()) {
    Check(open.mode != OpenMode::kWrite || open.path.starts_with("/board/lists/"),
          "only the lists are opened for writing");
  }

  const bool short_userspb = userspb_count < user_count;
  if (short_userspb) {
    Check(exit_code == 100, "a short USERSPB.BBS ends with 100");
    Check(report == "Runtime error 100 at 0003:0003." + std::string(kHostLineEnd),
          "the report of a short read");
  } else {
    Check(exit_code == 0, "a sound user base ends with 0");
    Check(report.empty(), "nothing on the standard output");
  }

  PerList<std::string> list;
  for (ListKind kind : kListKinds) {
    const std::string path = ListPath(kind);
    list[kind] = files.Exists(path) ? files.Contents(path) : std::string();
    Check(list[kind].empty() || EndsWith(list[kind], "\r\n"), "a list ends with CR LF");
  }

  const size_t n = user_count;
  const size_t card_extra = kHeaderLines + kStatisticsLines + kFooterLines;
  const size_t line_extra = kHeaderLines + kColumnHeaderLines + 1 + kStatisticsLines + kFooterLines;
  if (exit_code == 0) {
    Check(console.screen().RowText(18).starts_with("\xFE Session successfully completed."),
          "the completion message");
    const LocalTime today = CaptureToday(FixedClock(kRunNow));
    const Text today_text = TodayText(today.day, today.month, today.year, date_format.format);
    const Text now_text = NowText(today.hour, today.minute);
    for (ListKind kind : kListKinds) {
      StringSink header, footer;
      WriteHeaderBlock(header, sysop, "Harbour Lights BBS", today_text, now_text, IsLineList(kind));
      WriteFooterBlock(footer, kind);
      Check(list[kind].starts_with(header.bytes()), "a list opens with its header block");
      Check(EndsWith(list[kind], footer.bytes()), "a list ends with its closing block");
    }
    if (strict) {
      PerList<std::vector<std::string_view>> lines;
      for (ListKind kind : kListKinds)
        Check(SplitLines(list[kind], lines[kind]), "every line ends with CR LF");
      Check(lines[ListKind::kAllCards].size() == card_extra + kCardLines * n,
            "AllCards holds every card");
      Check(lines[ListKind::kAllLines].size() == line_extra + n, "AllLines holds every line");
      Check(lines[ListKind::kNewCards].size() >= card_extra &&
                (lines[ListKind::kNewCards].size() - card_extra) % kCardLines == 0,
            "NewCards holds whole cards");
      const size_t new_users = (lines[ListKind::kNewCards].size() - card_extra) / kCardLines;
      Check(new_users <= n, "no more new users than users");
      Check(lines[ListKind::kNewLines].size() == line_extra + new_users,
            "NewLines lists the users of NewCards");
      CheckCardFrames(lines[ListKind::kAllCards], kHeaderLines, n);
      CheckCardFrames(lines[ListKind::kNewCards], kHeaderLines, new_users);
    } else {
      Check(CountLines(list[ListKind::kAllCards]) >= card_extra + kCardLines * n,
            "AllCards holds every card");
      Check(CountLines(list[ListKind::kAllLines]) >= line_extra + n, "AllLines holds every line");
    }
  } else {
    // A run that fails replaces no list: the board had none, and has none now.
    for (ListKind kind : kListKinds) {
      Check(!files.Exists(ListPath(kind)), "a list published by a run that failed");
    }
  }
  return 0;
}
