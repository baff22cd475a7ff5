/*
 * These tests check that the record getters take every field from the right bytes of the two user
 * files. The first four encode a UserFields through the test writer and then read the record back,
 * some after overwriting single bytes to reach cases such as an oversized length byte. The last
 * one places its bytes at literal offsets instead, so an error shared by the writer and the layout
 * constants would still show.
 */
#include "userbase/records.h"

#include <gtest/gtest.h>

#include "tools/record_writer.h"

namespace callerscope {
namespace {

// No two text fields share a value, and neither do two numbers, so a getter that reads another
// field's bytes cannot pass by chance.
UserFields EveryField() {
  UserFields u;
  u.name = "Jane Doe";
  u.location = "Springfield";
  u.address1 = "12 Harbour Road";
  u.address2 = "Lakeside";
  u.address3 = "P.O. Box 7";
  u.alias = "Bookworm";
  u.data_phone = "040-555 98 76";
  u.voice_phone = "040-555 12 34";
  u.last_date = "06-28-95";
  // This must be exactly 8 characters, because the test below also compares it with
  // FirstDateChars, which returns 8 bytes whatever the length byte says.
  u.first_date = "01-02-94";
  u.birth_date = "03-14-61";
  u.flags = {0x07, 0x80, 0x01, 0xFF};
  u.credit = 0x1234;
  u.msgs_posted = 57;
  u.security = 20;
  u.no_calls = 10000;
  u.uploads = 9;
  u.downloads = 61;
  u.uploads_k = 310;
  // The largest value two bytes can hold; a decoder that dropped the high byte or took the number
  // as signed would return something else.
  u.downloads_k = 65535;
  u.password = "secret";
  u.minutes_online = 875;
  return u;
}

TEST(RecordsTest, DecodesEveryFieldAgainstJunk) {
  // The same fields are encoded under four seeds and must decode alike each time, so no getter may
  // depend on what the seed changes.
  for (uint32_t seed : {1u, 2u, 77u, 4096u}) {
    const UserFields u = EveryField();
    const UsersRecord r = EncodeUsersRecord(u, seed);
    const UsersPbRecord pb = EncodeUsersPbRecord(u, seed);
    EXPECT_EQ(r.Name(), u.name);
    EXPECT_EQ(r.Location(), u.location);
    EXPECT_EQ(r.Address1(), u.address1);
    EXPECT_EQ(r.Address2(), u.address2);
    EXPECT_EQ(r.Address3(), u.address3);
    EXPECT_EQ(r.Alias(), u.alias);
    EXPECT_EQ(r.DataPhone(), u.data_phone);
    EXPECT_EQ(r.VoicePhone(), u.voice_phone);
    EXPECT_EQ(r.LastDate(), u.last_date);
    EXPECT_EQ(r.FirstDate(), u.first_date);
    EXPECT_EQ(r.FirstDateChars(), u.first_date);
    EXPECT_EQ(r.BirthDate(), u.birth_date);
    EXPECT_EQ(r.Flags(), u.flags);
    EXPECT_EQ(r.Credit(), u.credit);
    EXPECT_EQ(r.MsgsPosted(), u.msgs_posted);
    EXPECT_EQ(r.Security(), u.security);
    EXPECT_EQ(r.NoCalls(), u.no_calls);
    EXPECT_EQ(r.Uploads(), u.uploads);
    EXPECT_EQ(r.Downloads(), u.downloads);
    EXPECT_EQ(r.UploadsK(), u.uploads_k);
    EXPECT_EQ(r.DownloadsK(), u.downloads_k);
    // The record exposes only the length of the password, so "secret" is checked by its 6
    // characters.
    EXPECT_EQ(pb.PasswordLength(), 6u);
    EXPECT_EQ(pb.MinutesOnline(), u.minutes_online);
  }
}

TEST(RecordsTest, CountsAreSixteenBitsWhateverFollows) {
  UsersRecord r = EncodeUsersRecord(EveryField(), 3);
  // Low byte first, 0x10 and 0x27 make 0x2710, which is 10000. The two 0xFF bytes after them would
  // turn a 32-bit read into 0xFFFF2710.
  r.bytes[456] = 0x10;
  r.bytes[457] = 0x27;
  r.bytes[458] = 0xFF;
  r.bytes[459] = 0xFF;
  EXPECT_EQ(r.NoCalls(), 10000);
}

TEST(RecordsTest, LengthBytesAreCutToTheirRoom) {
  struct Case {
    TextField field;
    std::string_view (UsersRecord::*get)() const;
  } cases[] = {
      {users_layout::kName, &UsersRecord::Name},
      {users_layout::kLocation, &UsersRecord::Location},
      {users_layout::kAlias, &UsersRecord::Alias},
      {users_layout::kDataPhone, &UsersRecord::DataPhone},
      {users_layout::kVoicePhone, &UsersRecord::VoicePhone},
      {users_layout::kLastDate, &UsersRecord::LastDate},
      {users_layout::kFirstDate, &UsersRecord::FirstDate},
      {users_layout::kBirthDate, &UsersRecord::BirthDate},
  };
  for (const Case& c : cases) {
    UsersRecord r = EncodeUsersRecord(EveryField(), 9);
    // 255 exceeds every room in the table, the largest being the 121 bytes of Alias, so each
    // getter has to cut.
    r.bytes[c.field.offset] = 0xFF;
    std::string_view text = (r.*c.get)();
    // The length byte takes one byte of the room: Name has a room of 36 and yields 35 characters.
    EXPECT_EQ(text.size(), c.field.room - 1) << c.field.offset;
    // The view points into the record itself, just past the length byte; nothing is copied, so r
    // must outlive text.
    EXPECT_EQ(text.data(), reinterpret_cast<const char*>(r.bytes.data() + c.field.offset + 1));
  }
}

TEST(RecordsTest, PasswordEndsAtZeroOrAtItsRoom) {
  UserFields u = EveryField();
  u.password = "";
  EXPECT_EQ(EncodeUsersPbRecord(u, 5).PasswordLength(), 0u);
  UsersPbRecord full = EncodeUsersPbRecord(u, 5);
  // This fills offsets 104 to 300, the whole room. Only the bound in PasswordLength then stops the
  // count before MinutesOnline at 301.
  for (size_t i = 0; i < 197; ++i) full.bytes[104 + i] = 'x';
  EXPECT_EQ(full.PasswordLength(), 197u);
}

// The layout written out by hand, byte offsets as the file format fixes them, so
// that a decoder reading at a wrong offset fails here whatever the test writer does.
TEST(RecordLayoutTest, FieldsSitAtTheirFixedOffsets) {
  UsersRecord users;
  users.bytes.fill(0xEE);  // every byte no field names, and every room's tail
  // Writes the length byte and the characters without padding, so the 0xEE fill stays behind a
  // short value. It does not check the room; the caller's value must fit.
  auto text = [&](size_t offset, std::string_view value) {
    users.bytes[offset] = static_cast<uint8_t>(value.size());
    std::copy(value.begin(), value.end(), users.bytes.begin() + offset + 1);
  };
  // The record is a generic parameter because both record types use this helper. The low byte goes
  // first: 0x0102 is stored as 02 01.
  auto u16 = [](auto& record, size_t offset, uint16_t value) {
    record.bytes[offset] = static_cast<uint8_t>(value & 0xFF);
    record.bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
  };
  text(0, "Jane Doe");
  text(36, "Springfield");
  text(113, "Address one");
  text(164, "Address two");
  text(215, "Address three");
  text(266, "Alias");
  text(387, "040-555 98 76");
  text(403, "040-555 12 34");
  text(425, "06-28-95");
  users.bytes[436] = 0x01;
  users.bytes[437] = 0x02;
  users.bytes[438] = 0x03;
  users.bytes[439] = 0x04;
  // No byte value repeats among these eight counts, so swapped bytes or a neighbouring offset give
  // a wrong number.
  u16(users, 440, 0x0102);
  u16(users, 448, 0x0304);
  u16(users, 450, 0x0506);
  u16(users, 456, 0x0708);
  u16(users, 460, 0x090A);
  u16(users, 464, 0x0B0C);
  u16(users, 468, 0x0D0E);
  u16(users, 472, 0x0F10);
  text(887, "01-02-94");
  text(896, "03-14-61");

  EXPECT_EQ(users.Name(), "Jane Doe");
  EXPECT_EQ(users.Location(), "Springfield");
  EXPECT_EQ(users.Address1(), "Address one");
  EXPECT_EQ(users.Address2(), "Address two");
  EXPECT_EQ(users.Address3(), "Address three");
  EXPECT_EQ(users.Alias(), "Alias");
  EXPECT_EQ(users.DataPhone(), "040-555 98 76");
  EXPECT_EQ(users.VoicePhone(), "040-555 12 34");
  EXPECT_EQ(users.LastDate(), "06-28-95");
  EXPECT_EQ(users.Flags(), (std::array<uint8_t, 4>{1, 2, 3, 4}));
  EXPECT_EQ(users.Credit(), 0x0102);
  EXPECT_EQ(users.MsgsPosted(), 0x0304);
  EXPECT_EQ(users.Security(), 0x0506);
  EXPECT_EQ(users.NoCalls(), 0x0708);
  EXPECT_EQ(users.Uploads(), 0x090A);
  EXPECT_EQ(users.Downloads(), 0x0B0C);
  EXPECT_EQ(users.UploadsK(), 0x0D0E);
  EXPECT_EQ(users.DownloadsK(), 0x0F10);
  EXPECT_EQ(users.FirstDate(), "01-02-94");
  EXPECT_EQ(users.FirstDateChars(), "01-02-94");
  EXPECT_EQ(users.BirthDate(), "03-14-61");

  // Rooms: a length byte that claims more than the room is cut to the room.
  users.bytes[0] = 200;
  EXPECT_EQ(users.Name().size(), 35u);
  users.bytes[896] = 255;
  EXPECT_EQ(users.BirthDate().size(), 119u);  // to the record's last byte, 1015

  UsersPbRecord userspb;
  // The fill is not zero, so the password can end only at the zero written to offset 111, after
  // the seven characters at 104 to 110.
  userspb.bytes.fill(0xEE);
  std::fill(userspb.bytes.begin() + 104, userspb.bytes.begin() + 111, 'x');
  userspb.bytes[111] = 0;
  u16(userspb, 301, 0x1122);
  EXPECT_EQ(userspb.PasswordLength(), 7u);
  EXPECT_EQ(userspb.MinutesOnline(), 0x1122);
  userspb.bytes[111] = 'x';
  std::fill(userspb.bytes.begin() + 112, userspb.bytes.begin() + 301, 'x');
  EXPECT_EQ(userspb.PasswordLength(), 197u);  // no zero before offset 301
}

}  // namespace
}  // namespace callerscope
