/*
 * Opens the two user files, reads their records singly or in runs, and turns read failures into
 * run errors that say how many records each file holds. OpenUserFiles comes first: it fixes the
 * user count that later messages quote. PairReader sits on top, asking RunFrom how many
 * neighbouring listing positions one read of each file can serve. Record numbers count from 1
 * here, while the record file below counts from 0, hence the recurring "record - 1".
 */
#include "userbase/user_files.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "platform/user_break.h"

namespace callerscope {
namespace {

// A failure of `file` as the report names it.
void Check(const HostStatus& status, const RecordFile& file, ReportFile which, ReportOp op) {
  if (!status.ok()) ThrowRunError(status, which, op, file.path());
}

// Only exactly 1 drops the plural "s": "1 byte", but "0 bytes".
std::string Count(uint64_t n, std::string_view what) {
  return std::to_string(n) + " " + std::string(what) + (n == 1 ? "" : "s");
}

// "NAME holds 39 whole records and 300 bytes".
std::string Holds(std::string_view name, uint64_t bytes, uint64_t record_size) {
  // Integer division keeps whole records and the remainder becomes the tail: with a record size of
  // 100, 250 bytes give "2 whole records and 50 bytes".
  std::string text = std::string(name) + " holds " + Count(bytes / record_size, "whole record");
  if (bytes % record_size != 0) text += " and " + Count(bytes % record_size, "byte");
  return text;
}

}  // namespace

std::string UsersPbShortfall(uint64_t userspb_bytes, uint64_t user_count) {
  return Holds(kUsersPbReportName, userspb_bytes, userspb_layout::kRecordSize) + "; " +
         std::string(kUsersReportName) + " holds " + std::to_string(user_count) +
         ": repair the user base with the board's own tool, or restore both files from a "
         "backup";
}

void UserFiles::Fail(const RecordFile& file, ReportFile which, HostStatus status,
                     std::optional<uint64_t> ends_at) const {
  // `ends_at` is set when the file ended before the requested records. Any other failure keeps the
  // reason the host gave.
  if (ends_at) {
    status.reason = which == ReportFile::kUsersPb
                        ? UsersPbShortfall(*ends_at, user_count_)
                        : Holds(kUsersReportName, *ends_at, users_layout::kRecordSize) +
                              ", fewer than the " + std::to_string(user_count_) +
                              " it held when the run opened it: the board changed it; run again";
  }
  ThrowRunError(status, which, ReportOp::kRead, file.path());
}

UserFiles OpenUserFiles(const PathRules& rules, std::string_view system_path) {
  UserFiles user_files;
  std::string path(system_path);
  // Check holds the file by reference and asks for its path only after the open has run, whatever
  // order the arguments are evaluated in.
  Check(OpenRecordFile(rules, path + std::string(kUsersFileName), users_layout::kRecordSize,
                       &user_files.users_),
        user_files.users_, ReportFile::kUsers, ReportOp::kOpen);
  Check(OpenRecordFile(rules, path + std::string(kUsersPbFileName), userspb_layout::kRecordSize,
                       &user_files.userspb_),
        user_files.userspb_, ReportFile::kUsersPb, ReportOp::kOpen);
  // The listing tables count in 32 bits: more records than that cannot be listed.
  const uint64_t count = user_files.users_.size() / users_layout::kRecordSize;
  // Tested before the cast below, which would turn 4294967296 records into a count of 0.
  if (count > std::numeric_limits<uint32_t>::max()) {
    throw RunError(kErrorHeap, ReportFile::kUsers, ReportOp::kRead, user_files.users_.path(),
                   std::to_string(count) + " records are more than the listing tables can hold");
  }
  user_files.user_count_ = static_cast<uint32_t>(count);
  return user_files;
}

void UserFiles::ReadUsersRecords(uint32_t record, std::span<UsersRecord> records) {
  // The records are read as one block of bytes, so padding in the struct would shift each record
  // after the first.
  static_assert(sizeof(UsersRecord) == users_layout::kRecordSize);
  // front() on an empty span is undefined, so an empty request returns before it.
  if (records.empty()) return;
  Read(users_, ReportFile::kUsers, record - 1, records.size(),
       std::span<uint8_t>(records.front().bytes.data(), records.size() * sizeof(UsersRecord)));
}

void UserFiles::ReadUserPairs(uint32_t record, std::span<UsersRecord> users,
                              std::span<UsersPbRecord> userspb) {
  static_assert(sizeof(UsersPbRecord) == userspb_layout::kRecordSize);
  // `users` alone sets the number of pairs; `userspb` must have at least as many cells, since the
  // second read fills that many.
  if (users.empty()) return;
  ReadUsersRecords(record, users);
  Read(userspb_, ReportFile::kUsersPb, record - 1, users.size(),
       std::span<uint8_t>(userspb.front().bytes.data(), users.size() * sizeof(UsersPbRecord)));
}

void UserFiles::WillReadUsersPb(uint32_t record, uint32_t count) {
  constexpr uint64_t kPieceRecords = kWillReadPiece / userspb_layout::kRecordSize;
  // `end` is exclusive and counts from 0. With 100 records in the file, record 90 and count 20
  // give min(109, 100) = 100, so the hints cover records 90 to 100. A range wholly past the end
  // gives no hint.
  const uint64_t end = std::min<uint64_t>(uint64_t{record} - 1 + count, UsersPbCount());
  for (uint64_t first = record - 1; first < end; first += kPieceRecords) {
    userspb_.WillReadRecords(first, std::min(kPieceRecords, end - first));
  }
}

bool FileExists(const PathRules& rules, std::string_view path, std::string* why) {
  Resolution resolution;
  HostStatus status = rules.Resolve(path, &resolution);
  // A file the trust rules refuse is there: its open refuses it with 5.
  if (!status.ok() && !resolution.unfollowed.ok()) return true;
  const bool refused = !resolution.unsafe.ok() || !resolution.unfollowed.ok();
  if (status.ok() && refused && resolution.entry.kind != EntryKind::kMissing) return true;
  std::unique_ptr<ReadableFile> file;
  // A failed Resolve skips the open and keeps its own status, so both kinds of failure share the
  // handling below.
  if (status.ok()) status = resolution.directory->OpenForReading(resolution.name, &file);
  if (status.interrupted) ThrowUserBreak();  // not a missing file
  // `why` is written only on this path; a true result leaves it as the caller had it.
  if (!status.ok()) {
    *why = resolution.host_path + ": " + status.reason;
    return false;
  }
  (void)file->Close();
  return true;
}

void CloseUserFiles(UserFiles& user_files) {
  Check(user_files.users_.Close(), user_files.users_, ReportFile::kUsers, ReportOp::kClose);
  Check(user_files.userspb_.Close(), user_files.userspb_, ReportFile::kUsersPb, ReportOp::kClose);
}

// The reader keeps a reference and a span, not copies: the user files and the order must outlive
// it. Both buffers take kRun records, the longest run RunFrom returns.
PairReader::PairReader(UserFiles& user_files, std::span<const uint32_t> order)
    : user_files_(user_files), order_(order), users_(kRun), userspb_(kRun) {}

uint32_t PairReader::RunFrom(uint32_t position) const {
  const uint32_t record = order_[position - 1];
  uint32_t run = 1;
  // The bound on order_.size() comes before the element is read. An order of 5, 6, 7, 9 gives a
  // run of 3 from position 1, as 9 is not 5 + 3.
  while (run < kRun && position - 1 + run < order_.size() &&
         order_[position - 1 + run] == record + run) {
    ++run;
  }
  // Records of USERSPB.BBS that were there at the start; past them, one at a time.
  const uint64_t userspb_count = user_files_.UsersPbCount();
  // With 6 records in USERSPB.BBS, the run 5, 6, 7 is cut to 6 - 5 + 1 = 2. Record 7 then starts
  // its own run of 1, so its failed read does not take records 5 and 6 with it.
  if (record + run - 1 > userspb_count) {
    run = record <= userspb_count ? static_cast<uint32_t>(userspb_count - record + 1) : 1;
  }
  return run;
}

}  // namespace callerscope
