/*
 * Writes small user bases into temporary directories and reads them back through the open files,
 * alone or by way of the pair reader. The larger boards put each user's record number into both
 * files, in the name on one side and the minutes on the other, so a pair read back shows which
 * record each half came from. The remaining tests build the bytes by hand or with a few named
 * users, to check the whole-record count, the byte offsets and the pairing by number.
 */
#include "userbase/user_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/run_fixture.h"
#include "tools/record_writer.h"

namespace callerscope {
namespace {

// `count` users named "User k" with k minutes online (k from 1), USERSPB.BBS cut
// to `userspb_bytes` when given.
class Board {
 public:
  // With the default npos the later substr keeps all of USERSPB.BBS; a smaller value cuts only
  // that file, and USERS.BBS stays whole.
  explicit Board(uint32_t count, size_t userspb_bytes = std::string::npos) {
    std::vector<UserFields> users(count);
    for (uint32_t k = 1; k <= count; ++k) {
      users[k - 1].name = "User " + std::to_string(k);
      // Minutes are 16 bits wide, so they identify a record only while `count` is at most 65535.
      users[k - 1].minutes_online = static_cast<uint16_t>(k);
    }
    WriteFileBytes(dir_ / "USERS.BBS", UsersFileBytes(users));
    WriteFileBytes(dir_ / "USERSPB.BBS", UsersPbFileBytes(users).substr(0, userspb_bytes));
  }
  UserFiles Open() const { return OpenHostUserFiles(dir_.path() + "/"); }

 private:
  TempDir dir_;
};

// The record number that each position's pair belongs to, read back from it.
uint32_t NameNumber(const UsersRecord& users) {
  // Skips the five characters of "User ", so "User 42" gives 42.
  return static_cast<uint32_t>(std::stoul(std::string(users.Name().substr(5))));
}
uint32_t MinutesNumber(const UsersPbRecord& userspb) { return userspb.MinutesOnline(); }

TEST(PairReaderTest, EveryPositionGetsItsOwnPairInRunsAndAlone) {
  // With kRun at 64 this is 197 records, so record order needs more than three full runs and ends
  // in a short one.
  const uint32_t count = 3 * PairReader::kRun + 5;
  Board board(count);
  UserFiles files = board.Open();
  std::vector<uint32_t> record_order, scattered;
  for (uint32_t k = 1; k <= count; ++k) record_order.push_back(k);
  // Runs broken at odd places, a run that ends at the last record, and singles.
  for (uint32_t k = 40; k <= count; ++k) scattered.push_back(k);
  // Gives 39, 37, down to 1, where no record follows its predecessor; the 2 that comes next does
  // follow the 1, making a run of two.
  for (uint32_t k = 1; k <= 39; k += 2) scattered.push_back(40 - k);
  for (uint32_t k = 2; k <= 38; k += 2) scattered.push_back(k);
  for (const std::vector<uint32_t>& order : {record_order, scattered}) {
    ASSERT_EQ(order.size(), count);
    // Positions may only increase within one reader, so each order gets a new one over the same
    // open files.
    PairReader reader(files, order);
    for (uint32_t position = 1; position <= count; ++position) {
      reader.Read(position);
      ASSERT_EQ(NameNumber(reader.users()), order[position - 1]) << position;
      ASSERT_EQ(MinutesNumber(reader.userspb()), order[position - 1]) << position;
    }
  }
}

TEST(PairReaderTest, ARecordBeyondTheEndOfUsersPbFailsAtItsOwnPosition) {
  // USERSPB.BBS ends inside record 71: records 1 to 70 are read, 71 fails with 100.
  const size_t cut = 70 * userspb_layout::kRecordSize + 300;
  // Both lengths hold 70 whole records. Positions 65 to 70 matter most: a second run of 64 would
  // reach past the end, so it must stop at 70 for them to succeed.
  for (size_t userspb_bytes : {cut, 70 * userspb_layout::kRecordSize}) {
    Board board(100, userspb_bytes);
    UserFiles files = board.Open();
    std::vector<uint32_t> order;
    for (uint32_t k = 1; k <= 100; ++k) order.push_back(k);
    PairReader reader(files, order);
    for (uint32_t position = 1; position <= 70; ++position) {
      reader.Read(position);
      ASSERT_EQ(MinutesNumber(reader.userspb()), position);
    }
    try {
      reader.Read(71);
      FAIL() << "record 71 was read";
    } catch (const RunError& error) {
      EXPECT_EQ(error.number, 100);
      EXPECT_EQ(error.file, ReportFile::kUsersPb);
      EXPECT_EQ(error.op, ReportOp::kRead);
    }
  }
}

TEST(UserFilesTest, CountsWholeRecordsOnly) {
  // 1015 extra bytes are one short of a fourth record, the largest remainder that must not count.
  for (size_t extra : {0u, 500u, 1015u}) {
    TempDir dir;
    WriteFileBytes(dir / "USERS.BBS", std::string(3 * 1016 + extra, 'x'));
    WriteFileBytes(dir / "USERSPB.BBS", "");
    UserFiles files = OpenHostUserFiles(dir.path() + "\\");
    EXPECT_EQ(files.UserCount(), 3u) << extra;
  }
}

// Record r starts at byte (r - 1) x 1016 of USERS.BBS and (r - 1) x 711 of
// USERSPB.BBS, written here without the record writer.
TEST(UserFilesTest, RecordNumberGivesTheByteOffset) {
  TempDir dir;
  // The 0xEE filler makes a read from a wrong offset show up as a wrong name or number.
  std::string users(3 * 1016, '\xEE'), userspb(3 * 711, '\xEE');
  users.replace(2 * 1016, 6, "\x05Third");
  // The low byte comes first, so 34 12 at byte 1723 reads as 0x1234.
  userspb.replace(2 * 711 + 301, 2, "\x34\x12");
  WriteFileBytes(dir / "USERS.BBS", users);
  WriteFileBytes(dir / "USERSPB.BBS", userspb);
  UserFiles files = OpenHostUserFiles(dir.path() + "/");
  EXPECT_EQ(files.UserCount(), 3u);
  UsersRecord r;
  UsersPbRecord pb;
  files.ReadUserPair(3, r, pb);
  EXPECT_EQ(r.Name(), "Third");
  EXPECT_EQ(pb.MinutesOnline(), 0x1234);
  CloseUserFiles(files);
}

TEST(UserFilesTest, ReadsBothRecordsAtTheSameNumber) {
  TempDir dir;
  std::vector<UserFields> users(3);
  users[0].name = "First One";
  users[2].name = "Third One";
  users[2].minutes_online = 333;
  WriteFileBytes(dir / "users.bbs", UsersFileBytes(users));
  // The extra 711 bytes make USERSPB.BBS one record longer than USERS.BBS, which must not disturb
  // the pairing.
  WriteFileBytes(dir / "userspb.bbs", UsersPbFileBytes(users) + std::string(711, 'x'));
  UserFiles files = OpenHostUserFiles(dir.path() + "/");
  UsersRecord r;
  UsersPbRecord pb;
  files.ReadUserPair(3, r, pb);
  EXPECT_EQ(r.Name(), "Third One");
  EXPECT_EQ(pb.MinutesOnline(), 333);
  // Going back from record 3 to 1 is allowed here, unlike with the pair reader.
  files.ReadUserPair(1, r, pb);
  EXPECT_EQ(r.Name(), "First One");
  CloseUserFiles(files);
}

}  // namespace
}  // namespace callerscope
