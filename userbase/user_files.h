// The two files of the user base, open read-only from the panel to the end of the
// run. Record k of USERSPB.BBS belongs to record k of USERS.BBS.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "userbase/records.h"

namespace callerscope {

class UserFiles {
 public:
  // OpenUserFiles: opens `system_path` + "users.bbs", then + "userspb.bbs", and
  // counts the whole records of USERS.BBS. Throws at (USERS.BBS or USERSPB.BBS, open).
  static UserFiles OpenUserFiles(const FileSystem& files, std::string_view system_path);

  // Every whole record of USERS.BBS; a partial record at its end is not counted.
  uint32_t UserCount() const { return user_count_; }

  // Reads `count` records of USERS.BBS from index `first` (counted from 0) into
  // `records`, for the pass in file order. Throws error 100 on a short read.
  void ReadUsersRecords(uint32_t first, std::span<UsersRecord> records);

  // Reads record number `record` (counted from 1) of both files, USERS.BBS first.
  // Throws error 100 when either holds less than a whole record there.
  void ReadUserPair(uint32_t record, UsersRecord& users, UsersPbRecord& userspb);

  // Closes USERS.BBS, then USERSPB.BBS.
  void CloseUserFiles();

  FileIdentity users_identity() const { return users_.identity(); }
  FileIdentity userspb_identity() const { return userspb_.identity(); }

 private:
  RecordFile users_;
  RecordFile userspb_;
  uint32_t user_count_ = 0;
};

}  // namespace callerscope
