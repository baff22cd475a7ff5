// Writes the plan of the read-rule floor for a board (bench/floor_plan.h): the
// listing order and the size of every card and line, composed by the list
// writers themselves. It checks that the lists of the board's last run hold
// exactly those entries, one after the other, and takes the bytes before and
// after them as each list's head and tail.
//
//   floor_plan CONFIG PLAN
//
// CONFIG is the board's clsc.cfg, with host-style paths; its lists must be
// those of a run made today (the new-user test reads the clock).
#include "bench/floor_plan.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/config_file.h"
#include "lists/list_sink.h"
#include "lists/user_card.h"
#include "lists/user_line.h"
#include "platform/clock.h"
#include "testing/string_sink.h"
#include "userbase/dates.h"
#include "userbase/list_order.h"
#include "userbase/records.h"

namespace callerscope::floor {
namespace {

bool ReadWhole(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return static_cast<bool>(in) || in.eof();
}

std::string HostStyle(std::string path) {
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

int Fail(const std::string& what) {
  std::fprintf(stderr, "floor_plan: %s\n", what.c_str());
  return 1;
}

int Main(int argc, char** argv) {
  if (argc != 3) return Fail("usage: floor_plan CONFIG PLAN");
  std::string config;
  if (!ReadWhole(argv[1], config)) return Fail(std::string("cannot read ") + argv[1]);
  const Settings settings = ParseSettings(config);
  const std::string system_path = HostStyle(settings.SystemPath);

  std::string users_bytes, userspb_bytes;
  if (!ReadWhole(system_path + "USERS.BBS", users_bytes) ||
      !ReadWhole(system_path + "USERSPB.BBS", userspb_bytes)) {
    return Fail("cannot read the user files in " + system_path);
  }
  const auto user_count = static_cast<uint32_t>(users_bytes.size() / users_layout::kRecordSize);
  if (userspb_bytes.size() < uint64_t{user_count} * userspb_layout::kRecordSize) {
    return Fail("USERSPB.BBS is shorter than USERS.BBS");
  }
  std::vector<UsersRecord> users(user_count);
  std::vector<UsersPbRecord> userspb(user_count);
  std::vector<SortKey> keys(user_count);
  std::vector<uint32_t> order(user_count);
  for (uint32_t k = 0; k < user_count; ++k) {
    users_bytes.copy(reinterpret_cast<char*>(users[k].bytes.data()), users_layout::kRecordSize,
                     size_t{k} * users_layout::kRecordSize);
    userspb_bytes.copy(reinterpret_cast<char*>(userspb[k].bytes.data()),
                       userspb_layout::kRecordSize, size_t{k} * userspb_layout::kRecordSize);
    keys[k] = MakeSortKey(users[k].Name());
    order[k] = k + 1;
  }
  if (settings.SortMode == SortMode::kBySurname) SortListOrder(keys, order);

  const LocalTime today = CaptureToday(SystemClock());
  PlanHeader header;
  header.user_count = user_count;
  std::vector<PlanEntry> entries(user_count);
  StringSink lists[4];
  size_t first_entry_bytes[4] = {};
  auto compose = [&](int list, auto write) {
    const size_t before = lists[list].bytes().size();
    write(lists[list]);
    const size_t added = lists[list].bytes().size() - before;
    if (before == 0) first_entry_bytes[list] = added;
    return static_cast<uint32_t>(added);
  };
  for (uint32_t position = 1; position <= user_count; ++position) {
    const UsersRecord& user = users[order[position - 1] - 1];
    const UsersPbRecord& pb = userspb[order[position - 1] - 1];
    PlanEntry& entry = entries[position - 1];
    entry.record = order[position - 1];
    entry.is_new = IsNewUser(user, today, settings.NewUserDays) ? 1 : 0;
    const auto card = [&](ListSink& out) {
      WriteUserCard(out, user, pb, position, settings.DateFormat);
    };
    const auto line = [&](ListSink& out) { WriteUserLine(out, user, settings.DateFormat); };
    entry.card_bytes = compose(0, card);
    if (entry.is_new) compose(1, card);
    entry.line_bytes = compose(2, line);
    if (entry.is_new) compose(3, line);
  }

  const std::string paths[4] = {settings.AllCardsFile, settings.NewCardsFile, settings.AllLinesFile,
                                settings.NewLinesFile};
  for (int i = 0; i < 4; ++i) {
    std::string written;
    if (!ReadWhole(HostStyle(paths[i]), written)) return Fail("cannot read " + paths[i]);
    const std::string& composed = lists[i].bytes();
    // The first entry begins with the frame or the name of the first user; the
    // header block never holds the whole of it.
    size_t head = written.size();
    if (!composed.empty()) {
      head = written.find(composed.substr(0, first_entry_bytes[i]));
      if (head == std::string::npos || written.compare(head, composed.size(), composed) != 0) {
        return Fail(paths[i] + " does not hold the composed entries (a run of another day?)");
      }
    }
    header.head_bytes[i] = head;
    header.tail_bytes[i] = written.size() - head - composed.size();
  }

  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(&header), sizeof header);
  out.write(reinterpret_cast<const char*>(entries.data()),
            static_cast<std::streamsize>(entries.size() * sizeof(PlanEntry)));
  out.close();
  if (!out) return Fail(std::string("cannot write ") + argv[2]);
  return 0;
}

}  // namespace
}  // namespace callerscope::floor

int main(int argc, char** argv) { return callerscope::floor::Main(argc, argv); }
