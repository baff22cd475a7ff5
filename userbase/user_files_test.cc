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
  explicit Board(uint32_t count, size_t userspb_bytes = std::string::npos) {
    std::vector<UserFields> users(count);
    for (uint32_t k = 1; k <= count; ++k) {
      users[k - 1].name = "User " + std::to_string(k);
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
  return static_cast<uint32_t>(std::stoul(std::string(users.Name().substr(5))));
}
uint32_t MinutesNumber(const UsersPbRecord& userspb) { return userspb.MinutesOnline(); }

TEST(PairReaderTest, EveryPositionGetsItsOwnPairInRunsAndAlone) {
  const uint32_t count = 3 * PairReader::kRun + 5;
  Board board(count);
  UserFiles files = board.Open();
  std::vector<uint32_t> record_order, scattered;
  for (uint32_t k = 1; k <= count; ++k) record_order.push_back(k);
  // Runs broken at odd places, a run that ends at the last record, and singles.
  for (uint32_t k = 40; k <= count; ++k) scattered.push_back(k);
  for (uint32_t k = 1; k <= 39; k += 2) scattered.push_back(40 - k);
  for (uint32_t k = 2; k <= 38; k += 2) scattered.push_back(k);
  for (const std::vector<uint32_t>& order : {record_order, scattered}) {
    ASSERT_EQ(order.size(), count);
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

}  // namespace
}  // namespace callerscope
