#include "lists/user_card.h"

#include <array>
#include <cstddef>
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

void WriteFrameLine(ListSink& out, const std::array<char, kCardWidth>& line) {
  out.WriteLine(std::string_view(line.data(), line.size()));
}

}  // namespace

void WriteUserCard(ListSink& list, const UsersRecord& user, const UsersPbRecord& userspb,
                   uint32_t position, char date_format, Console* echo) {
  GatheringSink out(list);
  const uint16_t downloads_k = user.DownloadsK();
  const uint16_t uploads_k = user.UploadsK();
  const uint16_t no_calls = user.NoCalls();
  const uint16_t minutes = userspb.MinutesOnline();

  WriteFrameLine(out, kLine1);

  // Text holds at most 255 characters, so an over-long title is cut before centring.
  Text title(user.Name());
  title.Append("  [ ");
  title.Append(IntToText(user.Security()));
  title.Append(" ]");
  out.Write("\xB3 User Nb. ");  // │
  WriteCentred(out, static_cast<int64_t>(position), 4);
  out.Write(" \xB3\xB0\xB0\xB1\xB1\xB2\xB2\xDB\xDB ");  // │░░▒▒▓▓██
  WriteCentred(out, title.view(), 43);
  out.WriteLine(" \xDB\xDB\xB2\xB2\xB1\xB1\xB0\xB0\xB3");  // ██▓▓▒▒░░│

  WriteFrameLine(out, kLine3);

  out.Write("\xB3 ");
  WriteCentred(out, user.Address1(), 50);
  out.Write(" \xB3 Voice: ");
  WriteCentred(out, user.VoicePhone(), 15);
  out.WriteLine(" \xB3");

  out.Write("\xB3 ");
  WriteCentred(out, user.Address2(), 50);
  out.Write(" \xB3 Data : ");
  WriteCentred(out, user.DataPhone(), 15);
  out.WriteLine(" \xB3");

  // The lines so far reach the list before the echo, which may end the run.
  out.Pass();
  if (echo != nullptr) echo->WriteLine(user.Name());

  out.Write("\xB3 ");
  WriteCentred(out, user.Address3(), 50);
  out.Write(" \xB3 Birthday: ");
  WriteCentred(out, DateText(user.BirthDate(), date_format).view(), 10);
  out.WriteLine("   \xB3");

  WriteFrameLine(out, kLine7);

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
  out.WriteLine("\xB3");

  WriteFrameLine(out, kLine9);

  out.Write("\xB3 Flags: ");
  out.Write(FlagsText(user.Flags()).view());
  out.Write(" \xB3 Mails posted: ");
  WriteCentred(out, user.MsgsPosted(), 3);
  out.Write(" \xB3 Cred: ");
  WriteCentred(out, user.Credit(), 7);
  out.WriteLine(" \xB3");

  WriteFrameLine(out, kLine11);

  const uint16_t average = no_calls == 0 ? 0 : minutes / no_calls;
  out.Write("\xB3 Alias: ");
  WriteCentred(out, user.Alias(), 20);
  out.Write(" \xB3 Password: ");
  // One asterisk per character: the password itself never reaches a list.
  WriteCentred(out, std::string_view(kAsterisks.data(), userspb.PasswordLength()), 16);
  out.Write(" \xB3 Avr. online: ");
  WriteCentred(out, average, 3);
  out.WriteLine(" \xB3");

  WriteFrameLine(out, kLine13);

  out.Write("\xB3 First call: ");
  WriteCentred(out, DateText(user.FirstDate(), date_format).view(), 8);
  out.Write(" \xB3 Last call: ");
  WriteCentred(out, DateText(user.LastDate(), date_format).view(), 8);
  out.Write(" \xB3 ");
  WriteCentred(out, no_calls, 5);
  out.Write(" calls, ");
  WriteCentred(out, minutes, 5);
  out.WriteLine(" min. online \xB3");

  WriteFrameLine(out, kLine15);
  out.EndLine();
  out.Pass();
}

}  // namespace callerscope
