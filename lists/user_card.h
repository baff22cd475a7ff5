// The framed card of one user in AllCards and NewCards: 15 lines and an empty one.
// A card is composed once and then written to each list that takes it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lists/list_sink.h"
#include "userbase/dates.h"
#include "userbase/records.h"

namespace callerscope {

// The bytes of one composed card, with the end of its line 5 marked: the run shows
// the user's Name on the console there.
class UserCard final : public ListSink {
 public:
  // More than the widest card: every text at its room, every number at ten digits.
  static constexpr size_t kCapacity = 2048;

  // Appends; the composition never passes kCapacity.
  void Write(std::string_view bytes) override;
  // Room for `count` more bytes, which the caller fills.
  char* Extend(size_t count);
  // Empties the card for the next user.
  void Start();
  // Marks the end of line 5: head() is what is composed so far, tail() the rest.
  void MarkHeadEnd() { head_size_ = size_; }

  std::string_view bytes() const { return std::string_view(bytes_.data(), size_); }
  std::string_view head() const { return bytes().substr(0, head_size_); }
  std::string_view tail() const { return bytes().substr(head_size_); }

 private:
  std::array<char, kCapacity> bytes_;
  size_t size_ = 0;
  size_t head_size_ = 0;
};

// Composes the card of the user at listing `position` (from 1). A line whose
// values fit their cells is a fixed template with the values put in; a line with
// a value too wide is composed field by field, its rest moved right.
//
// Why the templates, measured with -O2 on the sample boards (bench/), one core
// pinned, the two programs paired round by round: one card takes 0.11-0.21 us
// against 0.61-0.68 us field by field, one line 16-24 ns against 143-157 ns. A
// whole run of 800 users takes 7.3 ms against 8.0 ms (field by field 1.10 x,
// interquartile range 1.05-1.17), of 65,535 users 228 ms against 272 ms (1.18 x,
// 1.15-1.30); the two programs write the same bytes. The templates must agree
// with ComposeUserCardFieldByField byte for byte: user_card_test.cc holds them
// to it on values at every edge of their cells and on many random records.
void ComposeUserCard(UserCard& card, const UsersRecord& user, const UsersPbRecord& userspb,
                     uint32_t position, DateFormat date_format);

// The same card with every line composed field by field: the reference that the
// templates must agree with.
void ComposeUserCardFieldByField(UserCard& card, const UsersRecord& user,
                                 const UsersPbRecord& userspb, uint32_t position,
                                 DateFormat date_format);

// Writes a composed card.
void WriteUserCard(ListSink& out, const UserCard& card);

// Composes the card and writes it.
void WriteUserCard(ListSink& out, const UsersRecord& user, const UsersPbRecord& userspb,
                   uint32_t position, DateFormat date_format);

}  // namespace callerscope
