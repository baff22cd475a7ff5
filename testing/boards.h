// Small user bases that tests share, and the shape of the lists a whole run makes
// of them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "lists/list_kind.h"
#include "tools/record_writer.h"

namespace callerscope {

// Three users in record order Anna Zorro, Jane Doe, Peter Miller: by surname the
// lists take record 2, then 3, then 1. Doe and Zorro are new on 22 December 2026
// under 30 days; Miller is not.
std::vector<UserFields> ThreeUsers();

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
