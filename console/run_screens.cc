/*
 * Draws the screens of a run through console operations alone. ShowBanner comes first, since it
 * starts the console and so sets the normal attribute and the whole-screen window that DrawPanel
 * relies on. ShowPanel and ShowFinal clear the screen and draw the same panel; its texts are
 * written after DrawPanel has returned and ended decoration, so a plain-lines backend shows them.
 */
#include "console/run_screens.h"

#include <string>

#include "platform/cp437.h"

namespace callerscope {
namespace {

constexpr int kBlack = 0;
constexpr int kBlue = 1;
constexpr int kGreen = 2;
constexpr int kCyan = 3;
constexpr int kMagenta = 5;
constexpr int kWhite = 15;

// The panel, its title and its credit rows, on a cleared screen.
void DrawStatusPanel(Console& console) {
  constexpr int32_t kLeft = 6, kTop = 8, kRight = 73, kBottom = 15;
  constexpr int32_t kWithShadow = 1;
  DrawPanel(console, kLeft, kTop, kRight, kBottom, kWithShadow, /*frame_attr=*/kCyan,
            /*panel_colour=*/kBlue);
  // DrawPanel leaves the normal attribute, so the panel's background is set again.
  console.SetBackground(kBlue);
  console.MoveTo(25, 10);
  console.SetForeground(kGreen);
  // SetForeground also replaces the brightness bit, so Brighten has to follow it: 0x12 becomes
  // 0x1A.
  console.Brighten();
  console.WriteText(kPanelTitle);
  console.MoveTo(23, 11);
  console.SetForeground(kCyan);
  console.Brighten();
  console.WriteText(kCreditRow1);
  console.MoveTo(23, 12);
  console.SetForeground(kMagenta);
  console.Brighten();
  console.WriteText(kCreditRow2);
}

}  // namespace

void ShowBanner(Console& console) {
  ConsoleStart(console);
  console.WriteLine(kBannerText);
}

void ShowPanel(Console& console) {
  // The clear fills with the current attribute, so black comes first.
  console.SetBackground(kBlack);
  console.ClearWindow();
  DrawStatusPanel(console);
}

void ShowWorking(Console& console) {
  console.SetBackground(kBlack);
  console.SetForeground(kWhite);
  console.Dim();
  console.ClearWindow();
  console.WriteLine(kWorkingText);
}

void ShowFinal(Console& console) {
  console.SetBackground(kBlack);
  console.ClearWindow();
  DrawStatusPanel(console);
  console.SetForeground(kGreen);
  console.SetBackground(kBlack);
  console.MoveTo(1, 18);
  console.Brighten();
  console.WriteLine(kCompletedText);
  console.SetForeground(kWhite);
  console.Dim();
}

void DrawPanel(Console& console, int32_t left, int32_t top, int32_t right, int32_t bottom,
               int32_t shadow, int32_t frame_attr, int32_t panel_colour) {
  console.SetDecoration(true);
  console.RestoreNormal();
  console.SetAttribute(frame_attr);
  console.SetBackground(panel_colour);

  // Columns 6 to 73 give 66 bars, 68 characters with the corners; a panel too narrow gets none
  // instead of a negative count.
  const int32_t bars = right - left >= 2 ? right - left - 1 : 0;
  const std::string horizontal(static_cast<size_t>(bars), glyph::kDoubleHorizontal);
  console.MoveTo(left, top);
  console.WriteText(glyph::kDoubleTopLeft + horizontal + glyph::kDoubleTopRight);
  console.MoveTo(left, bottom);
  console.WriteText(glyph::kDoubleBottomLeft + horizontal + glyph::kDoubleBottomRight);

  console.MoveTo(left, top + 1);
  for (int32_t i = 0; i < bottom - top - 1; ++i) {
    console.WriteText(glyph::AsText(glyph::kDoubleVertical));
    console.MoveTo(left, console.CursorRow() + 1);
  }
  console.MoveTo(right, top + 1);
  // The row is counted from top, not from the cursor, which a write in column 80 would already
  // have moved down.
  for (int32_t k = 2; k <= bottom - top; ++k) {
    console.WriteText(glyph::AsText(glyph::kDoubleVertical));
    console.MoveTo(right, top + k);
  }

  if (shadow == 1) {
    console.SetAttribute(kBlack << 4 | kWhite);  // then dimmed: grey on black
    console.Dim();
    console.MoveTo(right + 1, top + 1);
    for (int32_t i = 0; i < bottom - top; ++i) {
      console.WriteText(glyph::AsText(glyph::kFullBlock));
      console.MoveTo(right + 1, console.CursorRow() + 1);
    }
    console.MoveTo(left + 2, bottom + 1);
    // For 6 to 73 this is 67 blocks from column 8 to 74, meeting the column of shadow at right +
    // 1.
    const int32_t blocks = right - left > 0 ? right - left : 0;
    console.WriteText(std::string(static_cast<size_t>(blocks), glyph::kUpperHalfBlock));
  }

  console.SetBackground(panel_colour);
  console.SetWindow(left + 1, top + 1, right - 1, bottom - 1);
  console.ClearWindow();
  console.SetBackground(kBlack);
  console.RestoreNormal();
  // Later moves count from the window, so it must be the whole screen again.
  console.SetWindow(1, 1, 80, 25);
  console.SetDecoration(false);
}

}  // namespace callerscope
