/*
 * Turns a stat result into the EntryInfo that path resolution judges, sorting the mode's file type
 * bits into an EntryKind.
 */
#include "platform/posix_support.h"

namespace callerscope {
namespace {

EntryKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::kRegular;
  if (S_ISDIR(mode)) return EntryKind::kDirectory;
  // Matches only when `mode` comes from a stat call that did not follow the link.
  if (S_ISLNK(mode)) return EntryKind::kSymbolicLink;
  if (S_ISFIFO(mode)) return EntryKind::kFifo;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return EntryKind::kDevice;
  return EntryKind::kOther;
}

}  // namespace

EntryInfo InfoOf(const struct stat& st) {
  EntryInfo info;
  info.kind = KindOf(st.st_mode);
  info.identity = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  info.links = static_cast<uint64_t>(st.st_nlink);
  info.owner = static_cast<uint32_t>(st.st_uid);
  info.group = static_cast<uint32_t>(st.st_gid);
  // Keeps the sticky bit with the permissions: SafeForRoot accepts root's directory at 01777 but
  // not at 0777.
  info.mode = static_cast<uint32_t>(st.st_mode & 07777);
  info.mount = static_cast<uint64_t>(st.st_dev);
  return info;
}

}  // namespace callerscope
