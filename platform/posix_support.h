// What the POSIX host's files share: an open file or an entry described as the
// file system's seam describes it.
#pragma once

#include <sys/stat.h>

#include "platform/file_system.h"

namespace callerscope {

// Kind, identity (device and inode), links, owner, group and mode of `st`; its
// mount is its device.
EntryInfo InfoOf(const struct stat& st);

}  // namespace callerscope
