/*
 * Checks CellBackend through a real Console: the fake host applies each write and scroll to a grid
 * of its own, which must then equal the console's model. Counters beside the grid tell how the
 * picture came about, so the scrolling test fails for a backend that redraws whole rows even if
 * the picture is right.
 */
#include "console/cell_backend.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "console/run_screens.h"

namespace callerscope {
namespace {

// A host console of cells that records what reaches it.
class FakeCells : public CellScreen {
 public:
  // The test owns the Grid and FakeCells only refers to it, because the fake itself is moved into
  // the backend. 26 rows of 81 bytes let rows 1 to 25 and columns 1 to 80 serve as indexes
  // directly; index 0 is spare.
  struct Grid {
    std::vector<std::string> characters = std::vector<std::string>(26, std::string(81, ' '));
    std::vector<std::string> attributes = std::vector<std::string>(26, std::string(81, '\x07'));
    std::string inline_text;
    int begun = 0, scrolls = 0, cells_written = 0, cursor_column = 0, cursor_row = 0;
  };
  explicit FakeCells(Grid* grid) : grid_(*grid) {}

  void WriteText(std::string_view text, uint8_t) override { grid_.inline_text += text; }
  void BeginScreen() override { ++grid_.begun; }
  void WriteCells(int column, int row, std::string_view characters,
                  std::string_view attributes) override {
    // Replaces as many bytes as it inserts, so a row stays 81 bytes long.
    grid_.characters[row].replace(column, characters.size(), characters);
    grid_.attributes[row].replace(column, attributes.size(), attributes);
    grid_.cells_written += static_cast<int>(characters.size());
  }
  void ScrollUp(int top, int bottom) override {
    ++grid_.scrolls;
    for (int row = top; row < bottom; ++row) {
      grid_.characters[row] = grid_.characters[row + 1];
      grid_.attributes[row] = grid_.attributes[row + 1];
    }
    grid_.characters[bottom] = std::string(81, ' ');
    grid_.attributes[bottom] = std::string(81, '\x07');
  }
  void PlaceCursor(int column, int row) override {
    grid_.cursor_column = column;
    grid_.cursor_row = row;
  }

 private:
  Grid& grid_;
};

// The host grid must be the model, cell by cell, attribute bytes included.
void ExpectGridIsScreen(const FakeCells::Grid& grid, const Screen& screen) {
  for (int row = 1; row <= Screen::kRows; ++row) {
    for (int column = 1; column <= Screen::kColumns; ++column) {
      ASSERT_EQ(static_cast<uint8_t>(grid.characters[row][column]), screen.character(column, row))
          << column << "," << row;
      ASSERT_EQ(static_cast<uint8_t>(grid.attributes[row][column]), screen.attribute(column, row))
          << column << "," << row;
    }
  }
  EXPECT_EQ(grid.cursor_column, screen.cursor_screen_column());
  EXPECT_EQ(grid.cursor_row, screen.cursor_screen_row());
}

// The banner must arrive as inline text with no screen begun; the panel begins the screen, and the
// final screen must not begin a second one.
TEST(CellBackendTest, BannerInlineThenTheScreenAsCells) {
  FakeCells::Grid grid;
  Console console(std::make_unique<CellBackend>(std::make_unique<FakeCells>(&grid)), nullptr);
  ShowBanner(console);
  EXPECT_EQ(grid.begun, 0);
  EXPECT_NE(grid.inline_text.find("Callerscope v1.0"), std::string::npos);
  ShowPanel(console);
  EXPECT_EQ(grid.begun, 1);
  ExpectGridIsScreen(grid, console.screen());
  // The title in light green on blue: the attribute byte as it is.
  EXPECT_EQ(grid.attributes[10][25], '\x1A');
  ShowFinal(console);
  ExpectGridIsScreen(grid, console.screen());
  EXPECT_EQ(grid.begun, 1);
}

TEST(CellBackendTest, ScrollingNamesCostOneRowEach) {
  FakeCells::Grid grid;
  Console console(std::make_unique<CellBackend>(std::make_unique<FakeCells>(&grid)), nullptr);
  ShowWorking(console);
  // The texts run from Name 0 to Name 29, so the 23rd to 30th names are Name 22 to Name 29.
  for (int i = 0; i < 30; ++i) console.WriteLine("Name " + std::to_string(i));
  ExpectGridIsScreen(grid, console.screen());
  EXPECT_EQ(grid.scrolls, 8);  // names 23 to 30 scroll the screen
  const int before = grid.cells_written;
  console.WriteLine("Another Name");
  ExpectGridIsScreen(grid, console.screen());
  // WriteLine flushes once, after the line feed has scrolled, so the 12 characters go straight to
  // their final row. Rewriting a single 80-column row would already exceed the limit of 24.
  EXPECT_LE(grid.cells_written - before, 2 * 12);  // the name's cells, not whole rows
}

}  // namespace
}  // namespace callerscope
