#include "userbase/user_files.h"

#include <string>

namespace callerscope {

UserFiles UserFiles::OpenUserFiles(const FileSystem& files, std::string_view system_path) {
  UserFiles user_files;
  std::string path(system_path);
  user_files.users_ =
      files.OpenRecordFile(path + "users.bbs", users_layout::kRecordSize, FileId::kUsers);
  user_files.userspb_ =
      files.OpenRecordFile(path + "userspb.bbs", userspb_layout::kRecordSize, FileId::kUsersPb);
  user_files.user_count_ =
      static_cast<uint32_t>(user_files.users_.size() / users_layout::kRecordSize);
  return user_files;
}

void UserFiles::ReadUsersRecords(uint32_t first, std::span<UsersRecord> records) {
  static_assert(sizeof(UsersRecord) == users_layout::kRecordSize);
  if (records.empty()) return;
  users_.ReadRecords(
      first, records.size(),
      std::span<uint8_t>(records.front().bytes.data(), records.size() * sizeof(UsersRecord)));
}

void UserFiles::ReadUserPair(uint32_t record, UsersRecord& users, UsersPbRecord& userspb) {
  users_.ReadRecord(record - 1, users.bytes);
  userspb_.ReadRecord(record - 1, userspb.bytes);
}

void UserFiles::CloseUserFiles() {
  users_.Close();
  userspb_.Close();
}

}  // namespace callerscope
