// Small user bases that tests share, and the shape of the lists a whole run makes
// of them.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "lists/list_kind.h"
#include "testing/memory_file_system.h"
#include "tools/record_writer.h"

namespace callerscope {

// Three users in record order Anna Zorro, Jane Doe, Peter Miller: by surname the
// lists take record 2, then 3, then 1. Doe and Zorro are new on 22 December 2026
// under 30 days; Miller is not.
std::vector<UserFields> ThreeUsers();

// The in-memory board of the whole-run tests: its user files in /board/bbs, its
// clsc.cfg in /board.
inline constexpr char kBoardUsers[] = "/board/bbs/USERS.BBS";
inline constexpr char kBoardUsersPb[] = "/board/bbs/USERSPB.BBS";
inline constexpr char kBoardConfig[] = "/board/clsc.cfg";

// Writes the user files of `users` on the board.
void AddBoardUsers(MemoryFileSystem& files, const std::vector<UserFields>& users);
// The ten lines of the board's clsc.cfg: Jane Doe's Harbour Lights BBS, surname
// order, 30 days, SystemPath "bbs", the lists in lists/ by ListFileName, day.month.year;
// `changes` replace lines by their number (from 1).
std::vector<std::string> BoardConfigLines(
    const std::vector<std::pair<int, std::string>>& changes = {});
// Writes the board's clsc.cfg of `lines`, each ended by CR LF.
void AddBoardConfig(MemoryFileSystem& files, const std::vector<std::string>& lines);

// The file name the test boards give the list of `kind`: "ALLCARDS.TXT" ...
std::string ListFileName(ListKind kind);

// The lines of a list as a run writes it. A list opens with a header block of 7
// lines (a line list with 2 more: its column header and rule), then holds 16
// lines per card or 1 per user line; a line list then has 1 empty line. The
// statistics box (10 lines) and the closing block (5) end a completed run.
size_t HeaderLines(ListKind kind);
size_t EntryLines(ListKind kind, size_t users);     // header and entries: a run cut short
size_t ExpectedLines(ListKind kind, size_t users);  // the whole list of a completed run

}  // namespace callerscope
