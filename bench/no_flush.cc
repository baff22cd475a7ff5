// Preloaded into callerscope and the floor alike by bench/run.sh, it leaves the
// flush out of both: fdatasync and fsync return at once, so that a slow disk
// cannot hide what the program itself costs beyond the floor.
extern "C" int fdatasync(int /*fd*/) { return 0; }
extern "C" int fsync(int /*fd*/) { return 0; }
