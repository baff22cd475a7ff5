// Preloaded into callerscope and the floor alike by bench/run.sh, it leaves the
// flush out of both: fdatasync and fsync return at once, and so does the
// write-back a run starts as it writes (sync_file_range), so that a slow disk
// cannot hide what the program itself costs beyond the floor.
#include <sys/types.h>

extern "C" int fdatasync(int /*fd*/) { return 0; }
extern "C" int fsync(int /*fd*/) { return 0; }
extern "C" int sync_file_range(int /*fd*/, off64_t /*offset*/, off64_t /*count*/,
                               unsigned int /*flags*/) {
  return 0;
}
