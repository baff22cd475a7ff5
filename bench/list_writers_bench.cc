// The inner work of a run in isolation: the sort of the listing order, and the
// composition of one card and one line into a buffer like a list file's.
#include <benchmark/benchmark.h>

#include <cstring>
#include <numeric>
#include <string_view>
#include <vector>

#include "lists/list_sink.h"
#include "lists/user_card.h"
#include "lists/user_line.h"
#include "tools/record_writer.h"
#include "userbase/list_order.h"
#include "userbase/records.h"

namespace callerscope {
namespace {

// Copies every write into a fixed buffer and starts over when it fills, as the
// buffered list file does, without the system call.
class BufferSink : public ListSink {
 public:
  void Write(std::string_view bytes) override {
    if (bytes.size() > sizeof buffer_ - used_) used_ = 0;
    std::memcpy(buffer_ + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
  }

 private:
  char buffer_[1 << 16];
  size_t used_ = 0;
};

std::vector<UserFields> Users(uint32_t count) {
  SampleProfile profile;
  profile.count = count;
  return SampleUsers(profile);
}

void BM_SortListOrder(benchmark::State& state) {
  const auto count = static_cast<uint32_t>(state.range(0));
  std::vector<SortKey> keys;
  for (const UserFields& user : Users(count)) keys.push_back(MakeSortKey(user.name));
  std::vector<uint32_t> order(count);
  for (auto _ : state) {
    std::iota(order.begin(), order.end(), 1u);
    SortListOrder(keys, order);
    benchmark::DoNotOptimize(order.data());
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_SortListOrder)->Arg(800)->Arg(8192)->Arg(65535)->Unit(benchmark::kMicrosecond);

// A few users cycled, so that the fields differ from one card to the next.
struct Records {
  std::vector<UsersRecord> users;
  std::vector<UsersPbRecord> userspb;
};

Records SampleRecords() {
  Records records;
  uint32_t seed = 1;
  for (const UserFields& user : Users(64)) {
    records.users.push_back(EncodeUsersRecord(user, seed));
    records.userspb.push_back(EncodeUsersPbRecord(user, seed + 1));
    seed += 2;
  }
  return records;
}

void BM_WriteUserCard(benchmark::State& state) {
  const Records records = SampleRecords();
  BufferSink sink;
  size_t i = 0;
  for (auto _ : state) {
    WriteUserCard(sink, records.users[i], records.userspb[i], static_cast<uint32_t>(i + 1),
                  DateFormat::kDayMonthYear);
    i = (i + 1) % records.users.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WriteUserCard);

void BM_WriteUserLine(benchmark::State& state) {
  const Records records = SampleRecords();
  BufferSink sink;
  size_t i = 0;
  for (auto _ : state) {
    WriteUserLine(sink, records.users[i], DateFormat::kDayMonthYear);
    i = (i + 1) % records.users.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WriteUserLine);

}  // namespace
}  // namespace callerscope

BENCHMARK_MAIN();
