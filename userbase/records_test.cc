#include "userbase/records.h"

#include <gtest/gtest.h>

#include "platform/files.h"
#include "tests/support/run_fixture.h"
#include "tools/record_writer.h"
#include "userbase/user_files.h"

namespace callerscope {
namespace {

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
  u.downloads_k = 65535;
  u.password = "secret";
  u.minutes_online = 875;
  return u;
}

TEST(RecordsTest, DecodesEveryFieldAgainstJunk) {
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
    EXPECT_EQ(pb.PasswordLength(), 6u);
    EXPECT_EQ(pb.MinutesOnline(), u.minutes_online);
  }
}

TEST(RecordsTest, CountsAreSixteenBitsWhateverFollows) {
  UsersRecord r = EncodeUsersRecord(EveryField(), 3);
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
    r.bytes[c.field.offset] = 0xFF;
    std::string_view text = (r.*c.get)();
    EXPECT_EQ(text.size(), c.field.room - 1) << c.field.offset;
    EXPECT_EQ(text.data(), reinterpret_cast<const char*>(r.bytes.data() + c.field.offset + 1));
  }
}

TEST(RecordsTest, PasswordEndsAtZeroOrAtItsRoom) {
  UserFields u = EveryField();
  u.password = "";
  EXPECT_EQ(EncodeUsersPbRecord(u, 5).PasswordLength(), 0u);
  UsersPbRecord full = EncodeUsersPbRecord(u, 5);
  for (size_t i = 0; i < 197; ++i) full.bytes[104 + i] = 'x';
  EXPECT_EQ(full.PasswordLength(), 197u);
}

TEST(UserFilesTest, CountsWholeRecordsOnly) {
  for (size_t extra : {0u, 500u, 1015u}) {
    TempDir dir;
    WriteFileBytes(dir / "USERS.BBS", std::string(3 * 1016 + extra, 'x'));
    WriteFileBytes(dir / "USERSPB.BBS", "");
    UserFiles files = OpenHostUserFiles(dir.path() + "\\");
    EXPECT_EQ(files.UserCount(), 3u) << extra;
  }
}

TEST(UserFilesTest, ReadsBothRecordsAtTheSameNumber) {
  TempDir dir;
  std::vector<UserFields> users(3, EveryField());
  users[0].name = "First One";
  users[2].name = "Third One";
  users[2].minutes_online = 333;
  WriteFileBytes(dir / "users.bbs", UsersFileBytes(users));
  WriteFileBytes(dir / "userspb.bbs", UsersPbFileBytes(users) + std::string(711, 'x'));
  UserFiles files = OpenHostUserFiles(dir.path() + "/");
  UsersRecord r;
  UsersPbRecord pb;
  files.ReadUserPair(3, r, pb);
  EXPECT_EQ(r.Name(), "Third One");
  EXPECT_EQ(pb.MinutesOnline(), 333);
  files.ReadUserPair(1, r, pb);
  EXPECT_EQ(r.Name(), "First One");
  files.CloseUserFiles();
}

}  // namespace
}  // namespace callerscope
