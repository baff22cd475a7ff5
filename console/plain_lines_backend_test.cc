#include "console/plain_lines_backend.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "console/console.h"
#include "console/run_screens.h"
#include "platform/user_break.h"

namespace callerscope {
namespace {

TEST(PlainLinesBackendTest, AWholeRunIsTheTextOfEveryWriteWithoutFrames) {
  std::string out;
  auto backend = std::make_unique<PlainLinesBackend>([&](std::string_view s) { out += s; });
  {
    Console console(backend.get());
    ShowBanner(console);
    ShowPanel(console);
    ShowWorking(console);
    console.WriteLine("Jane Doe");
    console.WriteLine(std::string("Bell\x07 Esc\x1B[2J \x01\x7F"));
    ShowFinal(console);
  }
  // The console only borrows the backend, so it goes first; destroying the backend then writes out
  // the lines still held.
  backend.reset();
  const std::string panel =
      "Callerscope Version 1.0\n"
      "Written by the Callerscope developers\n"
      "Reports and ideas: see the README\n";
  EXPECT_EQ(out, "Callerscope v1.0 - Written by the Callerscope developers\n" + panel +
                     "Working ...\n"
                     "\n"
                     "Jane Doe\n"
                     "Bell\xE2\x80\xA2 Esc\xE2\x86\x90[2J \xE2\x98\xBA\xE2\x8C\x82\n" +
                     panel + "\xE2\x96\xA0 Session successfully completed.\n");
}

// A Name is one line of a log whatever bytes it holds: its CR and LF are glyphs
// (♪, ◙) like every other control byte, and only the program's own line ends end
// lines.
TEST(PlainLinesBackendTest, ADataLineIsOneLineWhateverItHolds) {
  std::string out;
  {
    PlainLinesBackend backend([&](std::string_view s) { out += s; });
    Console console(&backend);
    console.WriteLine("Working ...\r\n");
    console.WriteDataLine("Line\nFeed");
    console.WriteDataLine("Carriage\rReturn");
    console.WriteDataLine("Both\r\nEnds\x1B");
  }
  EXPECT_EQ(out,
            "Working ...\n\n"
            "Line\xE2\x97\x99"
            "Feed\n"
            "Carriage\xE2\x99\xAAReturn\n"
            "Both\xE2\x99\xAA\xE2\x97\x99"
            "Ends\xE2\x86\x90\n");
}

// A console shown as plain lines keeps no cells, but its cursor and window go
// exactly as in a console that keeps them: through the run's screens, names that
// scroll the window, a name wider than the window, and text with no line end.
TEST(PlainLinesBackendTest, TheCursorGoesAsWhereTheCellsAreKept) {
  PlainLinesBackend backend([](std::string_view) {});
  Console plain(&backend);
  Console kept;
  auto same = [&](const char* step) {
    SCOPED_TRACE(step);
    const Screen& a = plain.screen();
    const Screen& b = kept.screen();
    EXPECT_EQ(a.cursor_column(), b.cursor_column());
    EXPECT_EQ(a.cursor_row(), b.cursor_row());
    EXPECT_EQ(a.window(), b.window());
    EXPECT_EQ(plain.CursorRow(), kept.CursorRow());
  };
  for (Console* console : {&plain, &kept}) {
    ShowBanner(*console);
    ShowPanel(*console);
    ShowWorking(*console);
  }
  same("the working screen");
  for (int k = 0; k < 40; ++k) {
    const std::string name = k == 17 ? std::string(100, 'W') : "User " + std::to_string(k);
    for (Console* console : {&plain, &kept}) console->WriteDataLine(name);
    same(("name " + std::to_string(k)).c_str());
  }
  for (Console* console : {&plain, &kept}) console->WriteText("no line end");
  same("text with no line end");
  for (Console* console : {&plain, &kept}) ShowFinal(*console);
  same("the final screen");
}

TEST(PlainLinesBackendTest, UserBreakEndsTheLineWithCaretC) {
  std::string out;
  PlainLinesBackend backend([&](std::string_view s) { out += s; });
  Console console(&backend, [] { return true; });
  EXPECT_THROW(console.WriteText("Working"), UserBreak);
  // The backend still exists here, so the line came out by a flush and not by its destructor.
  EXPECT_EQ(out, "Working^C\n");
}

}  // namespace
}  // namespace callerscope
