// Whole runs on the in-memory host over user bases of up to 12,000 records, past
// the five-digit user number at 10,000: names that share long prefixes, tie, and
// end where others go on (fuzz/many_names.h), every record marked in its
// Location and Address1, about half of the users new.
//
// Input: which size of board (up to 64 records, up to 2,000, 9,990 to 10,010, or
// up to 12,000), the record order or the surname order, then the stems and the
// seed of the names.
//
// Checked: the run ends with 0 and leaves the user files as they were; AllLines
// lists every record once, in the listing order (record order, or a stable sort
// of the keys the rule gives, equal keys in record order), each line beginning
// with its name padded to 29 columns and its location; AllCards holds one card
// of 16 lines for each, in the same order, with the listing position as its user
// number and the record's Address1; NewLines and NewCards list the new users
// alone, in the same order.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/many_names.h"
#include "testing/boards.h"
#include "testing/memory_file_system.h"
#include "testing/memory_run.h"
#include "tools/record_writer.h"

namespace callerscope {
namespace {

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "large board invariant broken: %s\n", what);
  std::abort();
}

// The lines of a list, without their CR LF; every line ends with one.
std::vector<std::string_view> Lines(std::string_view bytes) {
  std::vector<std::string_view> lines;
  while (!bytes.empty()) {
    const size_t end = bytes.find("\r\n");
    Check(end != std::string_view::npos, "a list line without CR LF");
    lines.push_back(bytes.substr(0, end));
    bytes.remove_prefix(end + 2);
  }
  return lines;
}

// The mark of record r in its Location and Address1: no mark is part of another.
std::string Mark(uint32_t record) { return "<" + std::to_string(record) + ">"; }

// The number after `label` in `line`, blanks before it skipped; 0 without one.
uint32_t NumberAfter(std::string_view line, std::string_view label) {
  size_t at = line.find(label);
  if (at == std::string_view::npos) return 0;
  at += label.size();
  while (at < line.size() && line[at] == ' ') ++at;
  uint32_t number = 0;
  for (; at < line.size() && line[at] >= '0' && line[at] <= '9'; ++at) {
    number = number * 10 + static_cast<uint32_t>(line[at] - '0');
  }
  return number;
}

constexpr size_t kHeaderLines = 7, kColumnHeaderLines = 2, kCardLines = 16;

// The entries of a list in order: the record each stands for, by its mark; a
// card carries the record's listing position as its user number, in NewCards
// too. After the entries comes the statistics box, a line list's empty line
// before it, with the number of users of the whole user base.
void CheckEntries(const std::vector<std::string_view>& lines, bool cards,
                  const std::vector<uint32_t>& records, const std::vector<uint32_t>& positions,
                  const std::vector<std::string>& names, size_t user_count) {
  const size_t first = kHeaderLines + (cards ? 0 : kColumnHeaderLines);
  const size_t per_entry = cards ? kCardLines : 1;
  Check(lines.size() >= first + records.size() * per_entry, "a list holds fewer entries");
  for (size_t i = 0; i < records.size(); ++i) {
    const uint32_t record = records[i];
    const std::string& name = names[record - 1];
    if (cards) {
      const std::string_view second = lines[first + i * kCardLines + 1];
      Check(second.starts_with("\xB3 User Nb. "), "a card's second line");
      Check(NumberAfter(second, "User Nb.") == positions[i],
            "a card's user number is not its listing position");
      Check(second.find(name) != std::string_view::npos, "a card without its user's name");
      Check(lines[first + i * kCardLines + 3].find(Mark(record)) != std::string_view::npos,
            "a card of another record at this position");
    } else {
      std::string begins = name;
      if (begins.size() < 29) begins.resize(29, ' ');
      begins += Mark(record);
      Check(lines[first + i].starts_with(begins), "a line of another record at this position");
    }
  }
  size_t box = first + records.size() * per_entry;
  if (!cards) {
    Check(box < lines.size() && lines[box].empty(), "a line list holds more entries than users");
    ++box;
  }
  Check(box + 4 < lines.size() && lines[box].starts_with("\xDA") &&
            lines[box].find('\xC2') == std::string_view::npos,
        "the statistics box does not follow the entries");
  Check(NumberAfter(lines[box + 4], "Number of Users:") == user_count,
        "the statistics box does not count every user");
}

}  // namespace
}  // namespace callerscope

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace callerscope;
  FuzzInput in(data, size);
  size_t count = 0;
  switch (in.Below(4)) {
    case 0:
      count = in.Below(65);
      break;
    case 1:
      count = static_cast<size_t>(in.Between(0, 2000));
      break;
    case 2:
      count = static_cast<size_t>(in.Between(9990, 10010));
      break;
    default:
      count = static_cast<size_t>(in.Between(0, 12000));
  }
  const bool record_order = in.Bit();
  const NameStems stems = ReadNameStems(in, 35);
  std::vector<std::string> names = MakeNames(stems, count, 35);

  std::vector<UserFields> users(count);
  std::vector<std::string> keys(count);
  std::vector<uint32_t> new_records_in_order;
  NameRandom random(stems.seed ^ 0x5EED);
  for (size_t i = 0; i < count; ++i) {
    // A CR in a name would end its line early: the list's lines are read at CR LF.
    for (char& c : names[i]) {
      if (c == '\r') c = '\x0E';
    }
    UserFields& user = users[i];
    user.name = names[i];
    user.location = user.address1 = Mark(static_cast<uint32_t>(i + 1));
    // Two days before the run, or years before: new under 30 days, or not.
    user.first_date = random.Below(2) == 0 ? "12-20-26" : "03-17-96";
    keys[i] = ExpectedKey(user.name);
  }
  const std::vector<uint32_t> order = [&] {
    if (!record_order) return ExpectedOrder(keys);
    std::vector<uint32_t> identity(count);
    for (size_t i = 0; i < count; ++i) identity[i] = static_cast<uint32_t>(i + 1);
    return identity;
  }();
  std::vector<uint32_t> all_positions(count), new_positions;
  for (size_t i = 0; i < count; ++i) {
    all_positions[i] = static_cast<uint32_t>(i + 1);
    if (users[order[i] - 1].first_date == "12-20-26") {
      new_records_in_order.push_back(order[i]);
      new_positions.push_back(static_cast<uint32_t>(i + 1));
    }
  }

  MemoryFileSystem files("/board");
  AddBoardUsers(files, users);
  files.AddDirectory("/board/lists");
  AddBoardConfig(files, BoardConfigLines({{3, record_order ? "1" : "2"}}));
  const std::string users_bytes = files.Contents(kBoardUsers);
  const std::string userspb_bytes = files.Contents(kBoardUsersPb);
  Console console;
  Check(RunInMemory(files, console) == 0, "a sound board ends with 0");
  Check(files.Contents(kBoardUsers) == users_bytes, "USERS.BBS changed");
  Check(files.Contents(kBoardUsersPb) == userspb_bytes, "USERSPB.BBS changed");

  auto list = [&files](ListKind kind) {
    return files.Contents("/board/lists/" + ListFileName(kind));
  };
  const std::string all_cards = list(ListKind::kAllCards), new_cards = list(ListKind::kNewCards);
  const std::string all_lines = list(ListKind::kAllLines), new_lines = list(ListKind::kNewLines);
  CheckEntries(Lines(all_lines), false, order, all_positions, names, count);
  CheckEntries(Lines(new_lines), false, new_records_in_order, new_positions, names, count);
  CheckEntries(Lines(all_cards), true, order, all_positions, names, count);
  CheckEntries(Lines(new_cards), true, new_records_in_order, new_positions, names, count);
  return 0;
}
