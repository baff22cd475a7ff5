#include "lists/user_card.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "lists/text_layout.h"
#include "userbase/dates.h"
#include "userbase/text.h"

namespace callerscope {
namespace {

// Box-drawing characters of code page 437.
constexpr char kHorizontal = '\xC4';   // ─
constexpr char kTopLeft = '\xDA';      // ┌
constexpr char kTopRight = '\xBF';     // ┐
constexpr char kBottomLeft = '\xC0';   // └
constexpr char kBottomRight = '\xD9';  // ┘
constexpr char kLeftTee = '\xC3';      // ├
constexpr char kRightTee = '\xB4';     // ┤
constexpr char kDownTee = '\xC2';      // ┬
constexpr char kUpTee = '\xC1';        // ┴

constexpr size_t kCardWidth = 79;

struct Junction {
  size_t column;  // from 1
  char glyph;
};

// A frame line of the card: corners at both ends, bars between, and junctions.
template <size_t N>
constexpr std::array<char, kCardWidth> FrameLine(char left, char right,
                                                 const Junction (&junctions)[N]) {
  std::array<char, kCardWidth> line{};
  line.fill(kHorizontal);
  line.front() = left;
  line.back() = right;
  for (const Junction& j : junctions) line[j.column - 1] = j.glyph;
  return line;
}

constexpr auto kLine1 = FrameLine(kTopLeft, kTopRight, {Junction{17, kDownTee}});
constexpr auto kLine3 =
    FrameLine(kLeftTee, kRightTee, {Junction{17, kUpTee}, Junction{54, kDownTee}});
constexpr auto kLine7 = FrameLine(
    kLeftTee, kRightTee, {Junction{36, kDownTee}, Junction{54, kUpTee}, Junction{69, kDownTee}});
constexpr auto kLine9 = FrameLine(
    kLeftTee, kRightTee,
    {Junction{36, kUpTee}, Junction{43, kDownTee}, Junction{63, kDownTee}, Junction{69, kUpTee}});
constexpr auto kLine11 = FrameLine(
    kLeftTee, kRightTee,
    {Junction{31, kDownTee}, Junction{43, kUpTee}, Junction{60, kDownTee}, Junction{63, kUpTee}});
constexpr auto kLine13 = FrameLine(
    kLeftTee, kRightTee,
    {Junction{24, kDownTee}, Junction{31, kUpTee}, Junction{46, kDownTee}, Junction{60, kUpTee}});
constexpr auto kLine15 =
    FrameLine(kBottomLeft, kBottomRight, {Junction{24, kUpTee}, Junction{46, kUpTee}});

constexpr auto kAsterisks = [] {
  std::array<char, userspb_layout::kPassword.room> stars{};
  stars.fill('*');
  return stars;
}();

// The card's pieces go into a GatheringSink by direct calls, so that the many
// small writes of a card cost a copy each and no call through the list.
void Line(GatheringSink& out, std::string_view bytes) {
  out.Write(bytes);
  out.Write(kLineEnd);
}

void FrameLine(GatheringSink& out, const std::array<char, kCardWidth>& line) {
  Line(out, std::string_view(line.data(), line.size()));
}

}  // namespace

void WriteUserCard(ListSink& list, const UsersRecord& user, const UsersPbRecord& userspb,
                   uint32_t position, char date_format, Console* echo) {
  GatheringSink out(list);
  const uint16_t downloads_k = user.DownloadsK();
  const uint16_t uploads_k = user.UploadsK();
  const uint16_t no_calls = user.NoCalls();
  const uint16_t minutes = userspb.MinutesOnline();

  FrameLine(out, kLine1);

  // A Name of at most 35 characters and five digits: the title is never cut.
  char title[64];
  char* title_end = std::copy(user.Name().begin(), user.Name().end(), title);
  title_end = std::copy_n("  [ ", 4, title_end);
  title_end = std::to_chars(title_end, title_end + 5, user.Security()).ptr;
  title_end = std::copy_n(" ]", 2, title_end);
  out.Write("\xB3 User Nb. ");  // │
  WriteCentred(out, position, 4);
  out.Write(" \xB3\xB0\xB0\xB1\xB1\xB2\xB2\xDB\xDB ");  // │░░▒▒▓▓██
  WriteCentred(out, std::string_view(title, title_end - title), 43);
  Line(out, " \xDB\xDB\xB2\xB2\xB1\xB1\xB0\xB0\xB3");  // ██▓▓▒▒░░│

  FrameLine(out, kLine3);

  out.Write("\xB3 ");
  WriteCentred(out, user.Address1(), 50);
  out.Write(" \xB3 Voice: ");
  WriteCentred(out, user.VoicePhone(), 15);
  Line(out, " \xB3");

  out.Write("\xB3 ");
  WriteCentred(out, user.Address2(), 50);
  out.Write(" \xB3 Data : ");
  WriteCentred(out, user.DataPhone(), 15);
  Line(out, " \xB3");

  // The lines so far reach the list before the echo, which may end the run.
  out.Pass();
  if (echo != nullptr) echo->WriteLine(user.Name());

  out.Write("\xB3 ");
  WriteCentred(out, user.Address3(), 50);
  out.Write(" \xB3 Birthday: ");
  WriteCentred(out, DateText(user.BirthDate(), date_format).view(), 10);
  Line(out, "   \xB3");

  FrameLine(out, kLine7);

  const uint16_t ratio = uploads_k == 0 ? 999 : downloads_k / uploads_k;
  out.Write("\xB3 Downloads: ");
  WriteCentred(out, downloads_k, 5);
  out.Write(" kB in ");
  WriteCentred(out, user.Downloads(), 3);
  out.Write(" Files \xB3 Uploads: ");
  WriteCentred(out, uploads_k, 5);
  out.Write(" kB in ");
  WriteCentred(out, user.Uploads(), 3);
  out.Write(" Files \xB3 ");
  WriteCentred(out, ratio, 8, ":1");
  Line(out, "\xB3");

  FrameLine(out, kLine9);

  out.Write("\xB3 Flags: ");
  out.Write(FlagsText(user.Flags()).view());
  out.Write(" \xB3 Mails posted: ");
  WriteCentred(out, user.MsgsPosted(), 3);
  out.Write(" \xB3 Cred: ");
  WriteCentred(out, user.Credit(), 7);
  Line(out, " \xB3");

  FrameLine(out, kLine11);

  const uint16_t average = no_calls == 0 ? 0 : minutes / no_calls;
  out.Write("\xB3 Alias: ");
  WriteCentred(out, user.Alias(), 20);
  out.Write(" \xB3 Password: ");
  // One asterisk per character: the password itself never reaches a list.
  WriteCentred(out, std::string_view(kAsterisks.data(), userspb.PasswordLength()), 16);
  out.Write(" \xB3 Avr. online: ");
  WriteCentred(out, average, 3);
  Line(out, " \xB3");

  FrameLine(out, kLine13);

  out.Write("\xB3 First call: ");
  WriteCentred(out, DateText(user.FirstDate(), date_format).view(), 8);
  out.Write(" \xB3 Last call: ");
  WriteCentred(out, DateText(user.LastDate(), date_format).view(), 8);
  out.Write(" \xB3 ");
  WriteCentred(out, no_calls, 5);
  out.Write(" calls, ");
  WriteCentred(out, minutes, 5);
  Line(out, " min. online \xB3");

  FrameLine(out, kLine15);
  out.Write(kLineEnd);
  out.Pass();
}

}  // namespace callerscope
