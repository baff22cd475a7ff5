#include "lists/user_card.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "lists/text_layout.h"
#include "platform/cp437.h"
#include "userbase/dates.h"

namespace callerscope {
namespace {

constexpr size_t kCardWidth = 79;
// 79 characters and the two bytes of the line end: 81 bytes for a line whose values fit.
constexpr size_t kLineSize = kCardWidth + kLineEnd.size();
using LineBytes = std::array<char, kLineSize>;

struct Junction {
  size_t column;  // from 1
  char glyph;
};

// A frame line of the card: corners at both ends, bars between, and junctions.
template <size_t N>
constexpr LineBytes FrameLine(char left, char right, const Junction (&junctions)[N]) {
  // The horizontal fills the whole width first and the corners and junctions overwrite it; in the
  // other order the fill would erase them. Columns count from 1 and the array from 0, so column 17
  // is line[16].
  LineBytes line{};
  std::fill(line.begin(), line.begin() + kCardWidth, glyph::kHorizontal);
  line[0] = left;
  line[kCardWidth - 1] = right;
  for (const Junction& j : junctions) line[j.column - 1] = j.glyph;
  line[kCardWidth] = kLineEnd[0];
  line[kCardWidth + 1] = kLineEnd[1];
  return line;
}

constexpr LineBytes kLine1 =
    FrameLine(glyph::kTopLeft, glyph::kTopRight, {Junction{17, glyph::kDownTee}});
constexpr LineBytes kLine3 =
    FrameLine(glyph::kLeftTee, glyph::kRightTee,
              {Junction{17, glyph::kUpTee}, Junction{54, glyph::kDownTee}});
constexpr LineBytes kLine7 = FrameLine(
    glyph::kLeftTee, glyph::kRightTee,
    {Junction{36, glyph::kDownTee}, Junction{54, glyph::kUpTee}, Junction{69, glyph::kDownTee}});
constexpr LineBytes kLine9 =
    FrameLine(glyph::kLeftTee, glyph::kRightTee,
              {Junction{36, glyph::kUpTee}, Junction{43, glyph::kDownTee},
               Junction{63, glyph::kDownTee}, Junction{69, glyph::kUpTee}});
constexpr LineBytes kLine11 =
    FrameLine(glyph::kLeftTee, glyph::kRightTee,
              {Junction{31, glyph::kDownTee}, Junction{43, glyph::kUpTee},
               Junction{60, glyph::kDownTee}, Junction{63, glyph::kUpTee}});
constexpr LineBytes kLine13 =
    FrameLine(glyph::kLeftTee, glyph::kRightTee,
              {Junction{24, glyph::kDownTee}, Junction{31, glyph::kUpTee},
               Junction{46, glyph::kDownTee}, Junction{60, glyph::kUpTee}});
constexpr LineBytes kLine15 = FrameLine(glyph::kBottomLeft, glyph::kBottomRight,
                                        {Junction{24, glyph::kUpTee}, Junction{46, glyph::kUpTee}});

// A content line: a literal, then a centred cell and a literal, up to four times.
// `longest` is the most characters a cell's value can have, from the record
// layout, so that the widest card is known.
struct CellRoom {
  int width;
  size_t longest;
};
constexpr size_t kMaxCells = 4;
struct ContentLine {
  size_t cells;
  std::array<CellRoom, kMaxCells> cell;
  // One more than the cells: a literal stands before each cell and one after the last.
  std::array<std::string_view, kMaxCells + 1> literal;
};

constexpr size_t kDigits16 = 5;  // 65535
constexpr size_t kDigits32 = 10;
// The field's first byte is its length, which leaves room - 1 for characters.
constexpr size_t TextLongest(TextField field) { return field.room - 1; }

// The title: Name, "  [ ", Security and " ]".
constexpr size_t kTitleLongest = TextLongest(users_layout::kName) + 4 + kDigits16 + 2;

constexpr ContentLine kLine2 = {2,
                                {CellRoom{4, kDigits32}, CellRoom{43, kTitleLongest}},
                                {"\xB3 User Nb. ",                          // │
                                 " \xB3\xB0\xB0\xB1\xB1\xB2\xB2\xDB\xDB ",  // │░░▒▒▓▓██
                                 " \xDB\xDB\xB2\xB2\xB1\xB1\xB0\xB0\xB3"}};  // ██▓▓▒▒░░│
// A position of five digits takes its cell and one blank: line 2 widened by two.
constexpr ContentLine kLine2FiveDigits = {
    2, {CellRoom{6, kDigits16}, kLine2.cell[1]}, kLine2.literal};
constexpr ContentLine kLine4 = {2,
                                {CellRoom{50, TextLongest(users_layout::kAddress1)},
                                 CellRoom{15, TextLongest(users_layout::kVoicePhone)}},
                                {"\xB3 ", " \xB3 Voice: ", " \xB3"}};
constexpr ContentLine kLine5 = {2,
                                {CellRoom{50, TextLongest(users_layout::kAddress2)},
                                 CellRoom{15, TextLongest(users_layout::kDataPhone)}},
                                {"\xB3 ", " \xB3 Data : ", " \xB3"}};
constexpr ContentLine kLine6 = {2,
                                {CellRoom{50, TextLongest(users_layout::kAddress3)},
                                 CellRoom{10, TextLongest(users_layout::kBirthDate)}},
                                {"\xB3 ", " \xB3 Birthday: ", "   \xB3"}};
constexpr ContentLine kLine8 = {
    4,
    {CellRoom{5, kDigits16}, CellRoom{3, kDigits16}, CellRoom{5, kDigits16},
     CellRoom{3, kDigits16}},
    {"\xB3 Downloads: ", " kB in ", " Files \xB3 Uploads: ", " kB in ", " Files \xB3 "}};
// The ratio's cell closes the line, after line 8's fourth cell.
constexpr ContentLine kLine8Ratio = {1, {CellRoom{8, kDigits16 + 2}}, {"", "\xB3"}};
constexpr ContentLine kLine10 = {3,
                                 {CellRoom{32, 32}, CellRoom{3, kDigits16}, CellRoom{7, kDigits16}},
                                 {"\xB3 Flags: ", " \xB3 Mails posted: ", " \xB3 Cred: ", " \xB3"}};
// The Password has no length byte and can fill its whole room, so its longest is the room itself,
// not one less.
constexpr ContentLine kLine12 = {
    3,
    {CellRoom{20, TextLongest(users_layout::kAlias)}, CellRoom{16, userspb_layout::kPassword.room},
     CellRoom{3, kDigits16}},
    {"\xB3 Alias: ", " \xB3 Password: ", " \xB3 Avr. online: ", " \xB3"}};
constexpr ContentLine kLine14 = {
    4,
    {CellRoom{8, TextLongest(users_layout::kFirstDate)},
     CellRoom{8, TextLongest(users_layout::kLastDate)}, CellRoom{5, kDigits16},
     CellRoom{5, kDigits16}},
    {"\xB3 First call: ", " \xB3 Last call: ", " \xB3 ", " calls, ", " min. online \xB3"}};

// What Centre gives for a value of `size` in `width`: the cell, or the value and
// one blank.
constexpr size_t CellSize(size_t size, int width) {
  return size <= static_cast<size_t>(width) ? static_cast<size_t>(width) : size + 1;
}

// Characters of the line without its line end. With `longest` false a cell counts at its width, as
// in the template; with true it counts at what its longest value takes, so a cell of 3 with five
// digits counts 6.
constexpr size_t LineSize(const ContentLine& line, bool longest) {
  size_t size = 0;
  for (size_t i = 0; i <= line.cells; ++i) size += line.literal[i].size();
  for (size_t i = 0; i < line.cells; ++i) {
    size += longest ? CellSize(line.cell[i].longest, line.cell[i].width) : line.cell[i].width;
  }
  return size;
}

// The line with its cells blank, and where each cell begins. Room for line 2
// with a five-digit position.
struct LineTemplate {
  std::array<char, kLineSize + 2> bytes{};
  size_t size = 0;
  std::array<size_t, kMaxCells> at{};
};

// For the constants below this runs at compile time, where a write past `bytes` is an error, so a
// line that outgrows the array stops the build.
constexpr LineTemplate MakeTemplate(const ContentLine& line) {
  LineTemplate t;
  size_t pos = 0;
  for (size_t i = 0; i <= line.cells; ++i) {
    for (char c : line.literal[i]) t.bytes[pos++] = c;
    if (i == line.cells) break;
    t.at[i] = pos;
    for (int k = 0; k < line.cell[i].width; ++k) t.bytes[pos++] = ' ';
  }
  t.bytes[pos++] = kLineEnd[0];
  t.bytes[pos++] = kLineEnd[1];
  t.size = pos;
  return t;
}

constexpr LineTemplate kTemplate2 = MakeTemplate(kLine2);
constexpr LineTemplate kTemplate2FiveDigits = MakeTemplate(kLine2FiveDigits);
constexpr LineTemplate kTemplate4 = MakeTemplate(kLine4);
constexpr LineTemplate kTemplate5 = MakeTemplate(kLine5);
constexpr LineTemplate kTemplate6 = MakeTemplate(kLine6);
constexpr LineTemplate kTemplate10 = MakeTemplate(kLine10);
constexpr LineTemplate kTemplate12 = MakeTemplate(kLine12);
constexpr LineTemplate kTemplate14 = MakeTemplate(kLine14);

// Line 8 and its ratio cell make one template.
constexpr LineTemplate kTemplate8 = [] {
  LineTemplate t = MakeTemplate(kLine8);
  const LineTemplate ratio = MakeTemplate(kLine8Ratio);
  const size_t start = LineSize(kLine8, false);
  for (size_t i = 0; i < ratio.size; ++i) t.bytes[start + i] = ratio.bytes[i];
  t.size = start + ratio.size;
  return t;
}();
constexpr size_t kRatioAt = LineSize(kLine8, false);

static_assert(LineSize(kLine2, false) == kCardWidth && LineSize(kLine4, false) == kCardWidth &&
              LineSize(kLine5, false) == kCardWidth && LineSize(kLine6, false) == kCardWidth &&
              LineSize(kLine8, false) + LineSize(kLine8Ratio, false) == kCardWidth &&
              LineSize(kLine10, false) == kCardWidth && LineSize(kLine12, false) == kCardWidth &&
              LineSize(kLine14, false) == kCardWidth);
static_assert(LineSize(kLine2FiveDigits, false) == kCardWidth + 2);

// Seven frame lines, eight content lines and the empty line, every value at its longest.
constexpr size_t kWidestCard =
    7 * kLineSize + kLineEnd.size() + 8 * kLineEnd.size() + LineSize(kLine2, true) +
    LineSize(kLine4, true) + LineSize(kLine5, true) + LineSize(kLine6, true) +
    LineSize(kLine8, true) + LineSize(kLine8Ratio, true) + LineSize(kLine10, true) +
    LineSize(kLine12, true) + LineSize(kLine14, true);
// Extend aborts when a card outgrows its buffer. A larger room in a record layout raises `longest`
// and so fails here, in the build, before it can fail there.
static_assert(kWidestCard <= UserCard::kCapacity);

constexpr auto kAsterisks = [] {
  std::array<char, userspb_layout::kPassword.room> stars{};
  stars.fill('*');
  return stars;
}();

// Decimal digits in a buffer of their own.
class Number {
 public:
  // digits_ is declared before size_ and is filled by size_'s initialiser. Ten places hold the
  // greatest uint32_t, 4294967295, and 0 gives the one digit "0". No zero byte follows the digits,
  // so size_ alone marks their end.
  explicit Number(uint32_t value)
      : size_(std::to_chars(digits_, digits_ + 10, value).ptr - digits_) {}
  std::string_view view() const { return std::string_view(digits_, size_); }

 private:
  char digits_[12];
  size_t size_;
};

// Every value of a card, as the characters its cell centres.
struct CardValues {
  // Views among the members point into this object's own buffers, and those of a copy would still
  // point into the original; Compose builds one object and keeps it to the last line. The average
  // is a whole division: 875 minutes in 125 calls give 7, 9 minutes in 10 calls give 0. Without
  // calls it is 0 and nothing is divided.
  CardValues(const UsersRecord& user, const UsersPbRecord& userspb, uint32_t listing_position,
             DateFormat date_format)
      : position(listing_position),
        downloads_k(user.DownloadsK()),
        downloads(user.Downloads()),
        uploads_k(user.UploadsK()),
        uploads(user.Uploads()),
        msgs_posted(user.MsgsPosted()),
        credit(user.Credit()),
        average(user.NoCalls() == 0 ? 0 : userspb.MinutesOnline() / user.NoCalls()),
        no_calls(user.NoCalls()),
        minutes(userspb.MinutesOnline()) {
    // Name and Security form one value, so they are centred together: "Jane Doe  [ 20 ]" has 16
    // characters and gets 13 blanks before it in the cell of 43. title_chars has just the room for
    // the longest Name with a Security of five digits.
    const std::string_view name = user.Name();
    char* end = std::copy(name.begin(), name.end(), title_chars);
    end = std::copy_n("  [ ", 4, end);
    end = std::to_chars(end, end + kDigits16, user.Security()).ptr;
    end = std::copy_n(" ]", 2, end);
    title = std::string_view(title_chars, static_cast<size_t>(end - title_chars));

    // The quotient is cut to a whole number: 940 over 310 gives "3:1", 0 over 5 gives "0:1".
    // UploadsK 0 gives 999, even when DownloadsK is 0 too. The longest result, "65535:1", fills
    // ratio_chars exactly.
    const uint16_t ratio_value = user.UploadsK() == 0 ? 999 : user.DownloadsK() / user.UploadsK();
    end = std::to_chars(ratio_chars, ratio_chars + kDigits16, ratio_value).ptr;
    end = std::copy_n(":1", 2, end);
    ratio = std::string_view(ratio_chars, static_cast<size_t>(end - ratio_chars));

    birth_date = DateChars(user.BirthDate(), date_format, birth_buffer);
    first_date = DateChars(user.FirstDate(), date_format, first_buffer);
    last_date = DateChars(user.LastDate(), date_format, last_buffer);
    FlagsChars(user.Flags(), flags_chars);
    // One asterisk per character: the password itself never reaches a list.
    password = std::string_view(kAsterisks.data(), userspb.PasswordLength());
  }

  Number position;
  char title_chars[kTitleLongest];
  std::string_view title;
  std::array<char, 8> birth_buffer, first_buffer, last_buffer;
  std::string_view birth_date, first_date, last_date;
  Number downloads_k, downloads, uploads_k, uploads;
  char ratio_chars[kDigits16 + 2];
  std::string_view ratio;
  char flags_chars[32];
  Number msgs_posted, credit;
  std::string_view password;
  Number average, no_calls, minutes;
};

void PutLine(UserCard& card, const LineBytes& line) {
  std::memcpy(card.Extend(kLineSize), line.data(), kLineSize);
}

// Appends `line` field by field: each cell centred by WriteCentred, a wide value
// whole with the rest of the line after it.
void FieldByField(GatheringSink& out, const ContentLine& line,
                  const std::array<std::string_view, kMaxCells>& values) {
  // No line end is written here, so that PutLine8 can join two descriptions into one line.
  for (size_t i = 0; i < line.cells; ++i) {
    out.Write(line.literal[i]);
    WriteCentred(out, values[i], line.cell[i].width);
  }
  out.Write(line.literal[line.cells]);
}

// Appends a content line from its template when every value fits its cell, else
// field by field.
template <const ContentLine& kLine, const LineTemplate& kTemplate, size_t N>
void PutContentLine(UserCard& card, bool field_by_field, const std::string_view (&values)[N]) {
  // kLine gives the widths and kTemplate the offsets, so the two arguments have to belong
  // together.
  static_assert(N == kLine.cells);
  // One value too wide sends the whole line field by field, since everything after it moves right.
  // An empty value fits and leaves its cell blank.
  bool fits = !field_by_field;
  for (size_t i = 0; i < N; ++i)
    fits &= values[i].size() <= static_cast<size_t>(kLine.cell[i].width);
  if (fits) {
    char* to = card.Extend(kTemplate.size);
    std::memcpy(to, kTemplate.bytes.data(), kTemplate.size);
    for (size_t i = 0; i < N; ++i) {
      // Rounding down leaves the odd blank on the right, which has to match WriteCentred: "61" in
      // a cell of 3 starts at its first place with one blank after it. Because the value fits, the
      // unsigned difference cannot wrap and the next literal is not overwritten.
      const size_t left = (static_cast<size_t>(kLine.cell[i].width) - values[i].size()) / 2;
      PutChars(to + kTemplate.at[i] + left, values[i]);
    }
    return;
  }
  // The card's size has to include this line on return, because the next Extend and MarkHeadEnd
  // take it as it stands. Pass therefore comes last, after the line end.
  GatheringSink out(card);
  std::array<std::string_view, kMaxCells> cells{};
  std::copy(values, values + N, cells.begin());
  FieldByField(out, kLine, cells);
  out.Write(kLineEnd);
  out.Pass();
}

// Line 8: its four cells and the ratio's, as one template or field by field.
void PutLine8(UserCard& card, bool field_by_field, const CardValues& v) {
  const std::string_view values[4] = {v.downloads_k.view(), v.downloads.view(), v.uploads_k.view(),
                                      v.uploads.view()};
  bool fits = !field_by_field && v.ratio.size() <= 8;
  for (size_t i = 0; i < 4; ++i)
    fits &= values[i].size() <= static_cast<size_t>(kLine8.cell[i].width);
  if (fits) {
    char* to = card.Extend(kLineSize);
    std::memcpy(to, kTemplate8.bytes.data(), kLineSize);
    for (size_t i = 0; i < 4; ++i) {
      const size_t left = (static_cast<size_t>(kLine8.cell[i].width) - values[i].size()) / 2;
      PutChars(to + kTemplate8.at[i] + left, values[i]);
    }
    PutChars(to + kRatioAt + (8 - v.ratio.size()) / 2, v.ratio);
    return;
  }
  GatheringSink out(card);
  FieldByField(out, kLine8, {values[0], values[1], values[2], values[3]});
  FieldByField(out, kLine8Ratio, {v.ratio});
  out.Write(kLineEnd);
  out.Pass();
}

void Compose(UserCard& card, const UsersRecord& user, const UsersPbRecord& userspb,
             uint32_t position, DateFormat date_format, bool field_by_field) {
  const CardValues v(user, userspb, position, date_format);
  card.Start();
  PutLine(card, kLine1);
  // Field by field, five digits in the cell of 4 come out as the digits and one blank. The
  // template with a cell of 6 gives the same six characters, as (6 - 5) / 2 is 0. Six digits would
  // fill that cell without the blank, so longer positions go to kLine2, do not fit and are written
  // field by field. The reference composition uses kLine2 for any position.
  if (v.position.view().size() == kDigits16 && !field_by_field) {
    PutContentLine<kLine2FiveDigits, kTemplate2FiveDigits>(card, false,
                                                           {v.position.view(), v.title});
  } else {
    PutContentLine<kLine2, kTemplate2>(card, field_by_field, {v.position.view(), v.title});
  }
  PutLine(card, kLine3);
  PutContentLine<kLine4, kTemplate4>(card, field_by_field, {user.Address1(), user.VoicePhone()});
  PutContentLine<kLine5, kTemplate5>(card, field_by_field, {user.Address2(), user.DataPhone()});
  card.MarkHeadEnd();
  PutContentLine<kLine6, kTemplate6>(card, field_by_field, {user.Address3(), v.birth_date});
  PutLine(card, kLine7);
  PutLine8(card, field_by_field, v);
  PutLine(card, kLine9);
  PutContentLine<kLine10, kTemplate10>(card, field_by_field,
                                       {std::string_view(v.flags_chars, sizeof v.flags_chars),
                                        v.msgs_posted.view(), v.credit.view()});
  PutLine(card, kLine11);
  PutContentLine<kLine12, kTemplate12>(card, field_by_field,
                                       {user.Alias(), v.password, v.average.view()});
  PutLine(card, kLine13);
  PutContentLine<kLine14, kTemplate14>(
      card, field_by_field, {v.first_date, v.last_date, v.no_calls.view(), v.minutes.view()});
  PutLine(card, kLine15);
  card.Write(kLineEnd);
}

}  // namespace

void UserCard::Write(std::string_view bytes) {
  std::memcpy(Extend(bytes.size()), bytes.data(), bytes.size());
}

// The bytes count as part of the card at once, so the caller has to fill all `count` of them
// before the card is read. The pointer stays good while more lines are added, as bytes_ is a fixed
// array. size_ stays within kCapacity, so the subtraction below cannot wrap, whereas size_ + count
// could for a huge count.
char* UserCard::Extend(size_t count) {
  // The composition stays within the widest card; more is a fault of the program.
  if (count > kCapacity - size_) std::abort();
  char* at = bytes_.data() + size_;
  size_ += count;
  return at;
}

// bytes_ keeps its old content and only the sizes change. A view taken earlier from bytes(),
// head() or tail() shows the next user's bytes once they are composed.
void UserCard::Start() {
  size_ = 0;
  head_size_ = 0;
}

void ComposeUserCard(UserCard& card, const UsersRecord& user, const UsersPbRecord& userspb,
                     uint32_t position, DateFormat date_format) {
  Compose(card, user, userspb, position, date_format, /*field_by_field=*/false);
}

void ComposeUserCardFieldByField(UserCard& card, const UsersRecord& user,
                                 const UsersPbRecord& userspb, uint32_t position,
                                 DateFormat date_format) {
  Compose(card, user, userspb, position, date_format, /*field_by_field=*/true);
}

void WriteUserCard(ListSink& out, const UserCard& card) { out.Write(card.bytes()); }

void WriteUserCard(ListSink& out, const UsersRecord& user, const UsersPbRecord& userspb,
                   uint32_t position, DateFormat date_format) {
  // This card lives only for the call. For several lists, compose once and pass the card to the
  // overload above.
  UserCard card;
  ComposeUserCard(card, user, userspb, position, date_format);
  WriteUserCard(out, card);
}

}  // namespace callerscope
