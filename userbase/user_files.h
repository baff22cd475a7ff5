// The two files of the user base, open read-only from the panel to the end of the
// run. Record k of USERSPB.BBS belongs to record k of USERS.BBS.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/record_file.h"
#include "userbase/record_buffer.h"
#include "userbase/records.h"
#include "userbase/run_error.h"

namespace callerscope {

// The two files open, as OpenUserFiles gives them; record numbers count from 1.
class UserFiles {
 public:
  // Every whole record of USERS.BBS; a partial record at its end is not counted.
  uint32_t UserCount() const { return user_count_; }

  // Reads `records.size()` records of USERS.BBS from record number `record` on,
  // for the pass in file order. Throws error 100 on a short read.
  void ReadUsersRecords(uint32_t record, std::span<UsersRecord> records);

  // Reads record number `record` (counted from 1) of both files, USERS.BBS first.
  // Throws error 100 when either holds less than a whole record there.
  void ReadUserPair(uint32_t record, UsersRecord& users, UsersPbRecord& userspb) {
    Read(users_, ReportFile::kUsers, record - 1, 1, users.bytes);
    Read(userspb_, ReportFile::kUsersPb, record - 1, 1, userspb.bytes);
  }

  // Reads `users.size()` consecutive records of both files from record number
  // `record` (counted from 1), USERS.BBS first; `userspb` holds as many.
  // Throws error 100 when either holds less.
  void ReadUserPairs(uint32_t record, std::span<UsersRecord> users,
                     std::span<UsersPbRecord> userspb);

  // Tells the host that records `record` (counted from 1) to `record` + `count` - 1
  // of USERSPB.BBS will be read soon, in pieces of at most kWillReadPiece bytes:
  // one hint for a large range may bring in no more than the host's read-ahead.
  // Records past the end of the file are left out.
  void WillReadUsersPb(uint32_t record, uint32_t count);
  static constexpr uint64_t kWillReadPiece = 128 * 1024;

  // Whole records of USERSPB.BBS when it was opened.
  uint64_t UsersPbCount() const { return userspb_.size() / userspb_layout::kRecordSize; }

  const RecordFile& users() const { return users_; }
  const RecordFile& userspb() const { return userspb_; }

 private:
  // Reads `count` records of `file` from `first` (counted from 0) into `buffer`.
  // Throws error 100 at (`which`, read); when the file ends before them, the
  // reason says how many records each user file holds. Inline with the reads
  // that call it, as RecordFile::ReadRecords is.
  void Read(RecordFile& file, ReportFile which, uint64_t first, size_t count,
            std::span<uint8_t> buffer) {
    std::optional<uint64_t> ends_at;
    HostStatus status = file.ReadRecords(first, count, buffer, &ends_at);
    if (!status.ok()) Fail(file, which, std::move(status), ends_at);
  }
  [[noreturn]] void Fail(const RecordFile& file, ReportFile which, HostStatus status,
                         std::optional<uint64_t> ends_at) const;

  friend UserFiles OpenUserFiles(const PathRules& rules, std::string_view system_path);
  friend void CloseUserFiles(UserFiles& user_files);

  RecordFile users_;
  RecordFile userspb_;
  uint32_t user_count_ = 0;
};

// The user files: the names they are opened by (every host's lookup finds them in
// any letter case) and the names the reports give them.
inline constexpr std::string_view kUsersFileName = "users.bbs";
inline constexpr std::string_view kUsersPbFileName = "userspb.bbs";
inline constexpr std::string_view kUsersReportName = "USERS.BBS";
inline constexpr std::string_view kUsersPbReportName = "USERSPB.BBS";

// Opens `system_path` + "users.bbs", then + "userspb.bbs", both read-only, and
// counts the whole records of USERS.BBS. Throws at (USERS.BBS or USERSPB.BBS, open),
// and error 203 at (USERS.BBS, read) when there are more records than 32 bits count.
UserFiles OpenUserFiles(const PathRules& rules, std::string_view system_path);

// The existence test of a user file: true when `path` names a regular file that
// opens as OpenUserFiles opens it, read-only. It never fails the run; `why` says
// what kept the file from opening. An open that the user's break ended throws
// UserBreak: that is no missing file.
bool FileExists(const PathRules& rules, std::string_view path, std::string* why);

// Closes USERS.BBS, then USERSPB.BBS.
void CloseUserFiles(UserFiles& user_files);

// Why a run cannot list every user when USERSPB.BBS holds `userspb_bytes` and
// USERS.BBS `user_count` whole records, and what the sysop can do: "USERSPB.BBS
// holds 39 whole records and 300 bytes; USERS.BBS holds 40: ...".
std::string UsersPbShortfall(uint64_t userspb_bytes, uint64_t user_count);

// The records of each listing position in turn. Where the positions list
// consecutive records, as in record order, up to kRun pairs are read from each
// file at once; elsewhere each pair is read on its own by ReadUserPair. A run
// never reaches past the records that USERSPB.BBS held when it was opened, so a
// record beyond its end still fails at its own position.
class PairReader {
 public:
  static constexpr uint32_t kRun = 64;

  // `order`: the record number (from 1) of each listing position.
  PairReader(UserFiles& user_files, std::span<const uint32_t> order);

  // Reads the pair of listing `position` (from 1); positions come in increasing order.
  void Read(uint32_t position) {
    if (held_ > 0 && position >= first_position_ && position - first_position_ < held_) {
      current_ = position - first_position_;
      return;
    }
    ReadFrom(position);
  }
  const UsersRecord& users() const { return users_[current_]; }
  const UsersPbRecord& userspb() const { return userspb_[current_]; }

 private:
  // The pair of `position` and the pairs after it that the same reads bring.
  // Inline: one per user in surname order (see RecordFile::ReadRecords).
  void ReadFrom(uint32_t position) {
    const uint32_t record = order_[position - 1];
    const uint32_t run = RunFrom(position);
    if (run == 1) {
      user_files_.ReadUserPair(record, users_[0], userspb_[0]);
    } else {
      user_files_.ReadUserPairs(record, users_.first(run), userspb_.first(run));
    }
    first_position_ = position;
    held_ = run;
    current_ = 0;
  }
  // How many pairs from `position` on are read at once.
  uint32_t RunFrom(uint32_t position) const;

  UserFiles& user_files_;
  std::span<const uint32_t> order_;
  RecordBuffer<UsersRecord> users_;
  RecordBuffer<UsersPbRecord> userspb_;
  uint32_t first_position_ = 0;  // the position held in cell 0; 0 before the first read
  uint32_t held_ = 0;
  uint32_t current_ = 0;
};

}  // namespace callerscope
