/*
 * Builds the inputs of whole-run tests and the line counts expected of their lists. One set of
 * user records is written in both user file formats, and the configuration starts from fixed lines
 * that a test can replace one by one. The line counts build on one another, from header through
 * entries to the whole list, so a change of layout carries upwards.
 */
#include "testing/boards.h"

namespace callerscope {

std::vector<UserFields> ThreeUsers() {
  std::vector<UserFields> users(3);
  users[0].name = "Anna Zorro";
  users[1].name = "Jane Doe";
  users[2].name = "Peter Miller";
  users[0].first_date = users[1].first_date = "12-20-26";
  users[2].first_date = "01-02-94";
  return users;
}

void AddBoardUsers(MemoryFileSystem& files, const std::vector<UserFields>& users) {
  files.AddFile(kBoardUsers, UsersFileBytes(users));
  files.AddFile(kBoardUsersPb, UsersPbFileBytes(users));
}

std::vector<std::string> BoardConfigLines(const std::vector<std::pair<int, std::string>>& changes) {
  std::vector<std::string> lines = {"Jane Doe",
                                    "Harbour Lights BBS",
                                    "2",
                                    "30",
                                    "bbs",
                                    "lists/ALLCARDS.TXT",
                                    "lists/NEWCARDS.TXT",
                                    "lists/ALLLINES.TXT",
                                    "lists/NEWLINES.TXT",
                                    "1"};
  // A number outside 1 to 10 makes at() throw std::out_of_range; 0 wraps to a huge index. If a
  // number comes twice, the later text stays.
  for (const auto& [line, text] : changes) lines.at(line - 1) = text;
  return lines;
}

void AddBoardConfig(MemoryFileSystem& files, const std::vector<std::string>& lines) {
  std::string config;
  for (const std::string& line : lines) config += line + "\r\n";
  files.AddFile(kBoardConfig, config);
}

std::string ListFileName(ListKind kind) {
  switch (kind) {
    case ListKind::kAllCards:
      return "ALLCARDS.TXT";
    case ListKind::kNewCards:
      return "NEWCARDS.TXT";
    case ListKind::kAllLines:
      return "ALLLINES.TXT";
    case ListKind::kNewLines:
      break;
  }
  return "NEWLINES.TXT";
}

size_t HeaderLines(ListKind kind) { return IsLineList(kind) ? 7 + 2 : 7; }

size_t EntryLines(ListKind kind, size_t users) {
  return HeaderLines(kind) + (IsLineList(kind) ? 1 : 16) * users;
}

// For three users a card list has 7 + 48 + 15 = 70 lines, a line list 9 + 3 + 1 + 15 = 28.
size_t ExpectedLines(ListKind kind, size_t users) {
  const size_t empty_line = IsLineList(kind) ? 1 : 0;
  return EntryLines(kind, users) + empty_line + 10 + 5;
}

}  // namespace callerscope
