/*
 * Writes the decorated top and bottom of a user list to a ListSink, as code page 437 text in which
 * one byte fills one column. The header block is a framed title, a smaller box with the creation
 * date and time, a blank line and, on request, the column headings; the footer block frames three
 * lines of credits. Both share the same frame helpers, which keep no state, so the layout rests on
 * the order of the writes and on constant pieces whose widths must add up to 79 columns.
 */
#include "lists/list_frame.h"

#include <array>
#include <cstddef>

#include "lists/text_layout.h"
#include "platform/cp437.h"
#include "userbase/text.h"

namespace callerscope {
namespace {

// A run of one code page 437 character, as a constant line piece.
template <size_t N>
constexpr std::array<char, N> Run(char glyph) {
  std::array<char, N> run{};
  run.fill(glyph);
  return run;
}

constexpr auto kDoubleBars77 = Run<77>(glyph::kDoubleHorizontal);
constexpr auto kDoubleBars37 = Run<37>(glyph::kDoubleHorizontal);
constexpr auto kDashes78 = Run<78>('-');

// The view points into `run`, so the array must outlive it; the constants above last for the whole
// program. The size is passed explicitly because the array has no terminating NUL.
template <size_t N>
constexpr std::string_view View(const std::array<char, N>& run) {
  return std::string_view(run.data(), run.size());
}

// Centres the 39-column stamp box under the 79-column frame: 20 + 39 + 20 = 79.
constexpr std::string_view kStampIndent = "                    ";  // 20 blanks
constexpr std::string_view kLeftShade = "\xBA \xB0\xB0\xB0\xB1\xB1\xB1\xB2\xB2\xB2\xDB\xDB\xDB ";
constexpr std::string_view kRightShade = " \xDB\xDB\xDB\xB2\xB2\xB2\xB1\xB1\xB1\xB0\xB0\xB0 \xBA";
static_assert(kLeftShade.size() == 15 && kRightShade.size() == 15);

// What the shades leave of a framed line: 15 + 49 + 15 = 79, the same as a corner, 77 bars and a
// corner.
constexpr int kMiddleWidth = 49;

constexpr std::string_view kColumnHeader =
    "Name                         from                      Last Call      Download";

// The two variants differ only in padding: 7 blanks before and 9 after here, 8 and 8 in the other.
// Each must fill the middle exactly, since the footer writes them without centring.
constexpr std::string_view kCreatorVariantA = "       List created by Callerscope v1.00         ";
constexpr std::string_view kCreatorVariantB = "        List created by Callerscope v1.00        ";
static_assert(kCreatorVariantA.size() == kMiddleWidth && kCreatorVariantB.size() == kMiddleWidth);

constexpr std::string_view kCreditText = "Callerscope - user lists for your BBS";
constexpr std::string_view kCardListContact = "Cards of every caller, with their statistics";
constexpr std::string_view kLineListContact = "One line per caller, with last call and download";
static_assert(kCreditText.size() <= kMiddleWidth && kCardListContact.size() <= kMiddleWidth &&
              kLineListContact.size() <= kMiddleWidth);

void WriteTopFrame(ListSink& out) {
  out.Write(glyph::AsText(glyph::kDoubleTopLeft));
  out.Write(View(kDoubleBars77));
  out.WriteLine(glyph::AsText(glyph::kDoubleTopRight));
}

void WriteBottomFrame(ListSink& out) {
  out.Write(glyph::AsText(glyph::kDoubleBottomLeft));
  out.Write(View(kDoubleBars77));
  out.WriteLine(glyph::AsText(glyph::kDoubleBottomRight));
}

// LeftShade, the text centred in the 49-column middle, RightShade.
void WriteFramedText(ListSink& out, std::string_view text) {
  out.Write(kLeftShade);
  WriteCentred(out, text, kMiddleWidth);
  out.WriteLine(kRightShade);
}

}  // namespace

void WriteHeaderBlock(ListSink& out, std::string_view sysop_name, std::string_view bbs_name,
                      std::string_view today_text, std::string_view now_text, bool column_header) {
  // Text holds at most 255 characters, so an over-long title is cut before centring.
  Text title(sysop_name);
  title.Append("'s ");
  title.Append(bbs_name);

  WriteTopFrame(out);
  WriteFramedText(out, title.view());
  WriteBottomFrame(out);

  out.Write(kStampIndent);
  out.Write(glyph::AsText(glyph::kDoubleTopLeft));
  out.Write(View(kDoubleBars37));
  out.WriteLine(glyph::AsText(glyph::kDoubleTopRight));

  out.Write(kStampIndent);
  // The line matches the box's 39 columns: 18 here, 10 for the date, 4 for " at ", 5 for the time
  // and 2 to close.
  out.Write("\xBA List created on ");  // ║
  WriteCentred(out, today_text, 10);
  out.Write(" at ");
  WriteCentred(out, now_text, 5);
  out.WriteLine(" \xBA");

  out.Write(kStampIndent);
  out.Write(glyph::AsText(glyph::kDoubleBottomLeft));
  out.Write(View(kDoubleBars37));
  out.WriteLine(glyph::AsText(glyph::kDoubleBottomRight));

  out.EndLine();

  if (column_header) {
    out.WriteLine(kColumnHeader);
    out.WriteLine(View(kDashes78));
  }
}

void WriteFooterBlock(ListSink& out, ListKind kind) {
  const bool card_list = !IsLineList(kind);

  WriteTopFrame(out);

  out.Write(kLeftShade);
  // Only kAllCards takes variant A; other card lists share variant B with the line lists, though
  // their contact line below differs.
  out.Write(kind == ListKind::kAllCards ? kCreatorVariantA : kCreatorVariantB);
  out.WriteLine(kRightShade);

  WriteFramedText(out, kCreditText);
  WriteFramedText(out, card_list ? kCardListContact : kLineListContact);
  WriteBottomFrame(out);
}

}  // namespace callerscope
