// The one-line entry of a user in AllLines and NewLines: name, location, the date
// of the last call and the downloaded kilobytes, 78 columns when the values fit.
// A line is composed once and then written to each list that takes it.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "lists/list_sink.h"
#include "userbase/dates.h"
#include "userbase/records.h"

namespace callerscope {

// The bytes of one composed line.
class UserLine {
 public:
  std::string_view bytes() const { return std::string_view(bytes_.data(), size_); }

 private:
  friend void ComposeUserLine(UserLine&, const UsersRecord&, DateFormat);
  friend void ComposeUserLineFieldByField(UserLine&, const UsersRecord&, DateFormat);
  // Name and Location at their rooms, a date of ten characters, the rest fixed.
  std::array<char, 160> bytes_;
  size_t size_ = 0;
};

// Composes the line of `user`. When Name, Location and the date fit their
// columns, a fixed template with the values put in; else field by field. The
// template is the card's fast path for the lines (figures in user_card.h), held
// to the field-by-field line in user_line_test.cc.
void ComposeUserLine(UserLine& line, const UsersRecord& user, DateFormat date_format);

// The same line composed field by field: the reference for the template.
void ComposeUserLineFieldByField(UserLine& line, const UsersRecord& user, DateFormat date_format);

// Composes the line and writes it.
void WriteUserLine(ListSink& out, const UsersRecord& user, DateFormat date_format);

}  // namespace callerscope
