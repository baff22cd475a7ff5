/*
 * Builds the one-line text of a user record in a fixed buffer and hands it to a sink in a single
 * write. ComposeUserLine compares name, location and date with their columns, then either fills in
 * a ready 80-byte template or passes the record on to the field-by-field composition, where a long
 * value pushes the rest to the right. Both paths must give the same bytes, so a change to a column
 * has to hold in both.
 */
#include "lists/user_line.h"

#include <algorithm>
#include <cstring>

#include "lists/text_layout.h"
#include "userbase/dates.h"

namespace callerscope {
namespace {

constexpr size_t kNameWidth = 29;
constexpr size_t kLocationWidth = 25;
constexpr size_t kDateWidth = 8;
constexpr std::string_view kBeforeDate = " ";
constexpr std::string_view kAfterDate = "      ";
constexpr int kDownloadsWidth = 5;
constexpr std::string_view kEnd = " KBs\r\n";

// LineSink has no bounds check of its own, so this limit on the longest line is what keeps its
// writes inside the 160 bytes of UserLine.
static_assert(users_layout::kName.room - 1 + users_layout::kLocation.room - 1 + kBeforeDate.size() +
                  users_layout::kLastDate.room - 1 + kAfterDate.size() + kDownloadsWidth +
                  kEnd.size() <=
              160);

// A buffer of the line as a sink, for the field-by-field composition.
class LineSink final : public ListSink {
 public:
  // Keeps a reference to the line's size, so each write advances the line itself.
  LineSink(char* to, size_t& size) : to_(to), size_(size) {}
  void Write(std::string_view bytes) override {
    std::memcpy(to_ + size_, bytes.data(), bytes.size());
    size_ += bytes.size();
  }

 private:
  char* to_;
  size_t& size_;
};

// The line with blank columns for Name, Location, the date and the downloads.
constexpr auto kTemplate = [] {
  std::array<char, kNameWidth + kLocationWidth + kBeforeDate.size() + kDateWidth +
                       kAfterDate.size() + kDownloadsWidth + kEnd.size()>
      bytes{};
  std::fill(bytes.begin(), bytes.end(), ' ');
  std::copy(kEnd.begin(), kEnd.end(), bytes.end() - kEnd.size());
  return bytes;
}();
constexpr size_t kLocationAt = kNameWidth;
// 29 + 25 + 1 = 55; the downloads end at 80 - 6 = 74.
constexpr size_t kDateAt = kLocationAt + kLocationWidth + kBeforeDate.size();
constexpr size_t kDownloadsEnd = kTemplate.size() - kEnd.size();

}  // namespace

void ComposeUserLine(UserLine& line, const UsersRecord& user, DateFormat date_format) {
  std::array<char, 8> date_buffer;
  const std::string_view name = user.Name();
  const std::string_view location = user.Location();
  const std::string_view date = DateChars(user.LastDate(), date_format, date_buffer);
  // A shorter name or location may pass, as the template's blanks pad it; the date must be exactly
  // 8, the number of bytes copied below.
  if (name.size() > kNameWidth || location.size() > kLocationWidth || date.size() != kDateWidth) {
    ComposeUserLineFieldByField(line, user, date_format);
    return;
  }
  char* to = line.bytes_.data();
  std::memcpy(to, kTemplate.data(), kTemplate.size());
  PutChars(to, name);
  PutChars(to + kLocationAt, location);
  std::memcpy(to + kDateAt, date.data(), kDateWidth);
  // The downloads right-aligned: at most five digits.
  uint16_t value = user.DownloadsK();
  char* digit = to + kDownloadsEnd;
  // Runs at least once, so 0 still gives a digit; 1234 fills offsets 73 down to 70 and leaves 69
  // blank.
  do {
    *--digit = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  line.size_ = kTemplate.size();
}

void ComposeUserLineFieldByField(UserLine& line, const UsersRecord& user, DateFormat date_format) {
  // Reset before composing, because the sink appends at this size.
  line.size_ = 0;
  LineSink out(line.bytes_.data(), line.size_);
  std::array<char, 8> date_buffer;
  out.Write(PadRight(user.Name(), kNameWidth).view());
  out.Write(PadRight(user.Location(), kLocationWidth).view());
  out.Write(kBeforeDate);
  out.Write(DateChars(user.LastDate(), date_format, date_buffer));
  out.Write(kAfterDate);
  WriteRightAligned(out, user.DownloadsK(), kDownloadsWidth);
  out.Write(kEnd);
}

void WriteUserLine(ListSink& out, const UsersRecord& user, DateFormat date_format) {
  UserLine line;
  ComposeUserLine(line, user, date_format);
  out.Write(line.bytes());
}

}  // namespace callerscope
