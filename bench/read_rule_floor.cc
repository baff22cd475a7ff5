// The floor that the read rule allows: exactly the I/O of a run and nothing else.
// The first pass reads USERS.BBS front to back, 256 records a read; then, in the
// listing order of the plan (bench/floor_plan.h), each position reads its record
// of USERS.BBS and of USERSPB.BBS with one pread each, or, where the order lists
// consecutive records, up to 64 pairs with one pread per file, as the run does.
// The lists' bytes are stored into four 64 KiB buffers (copied from a block of
// text, as many as the run writes), each written out when full, interleaved as
// the run writes them: head blocks, per user the card, the new card, the line and
// the new line, then the tails. Nothing is composed. The user files are opened as
// the run opens them: without updating their access time where that is allowed.
//
// With --publish each list is published whole, as a run replaces a list: its
// bytes go to a new file in the list's directory (unnamed, O_TMPFILE, where the
// file system has it; else made exclusively under a temporary name), which takes
// the old file's permission bits; once every list is written, each new file is
// flushed (fdatasync), then, in the lists' order, linked under a temporary name
// where it had none and renamed over the list's name. With --write-back as well,
// each new file's write-back is started (sync_file_range) every 1 MiB written,
// as a run starts it, so that the flush finds little left to write.
//
//   read_rule_floor [--publish [--write-back]] PLAN USERS.BBS USERSPB.BBS
//                   ALLCARDS NEWCARDS ALLLINES NEWLINES
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/floor_plan.h"

namespace callerscope::floor {
namespace {

constexpr size_t kUsersRecord = 1016;
constexpr size_t kUsersPbRecord = 711;
constexpr uint32_t kFirstPassRecords = 256;
constexpr uint32_t kRun = 64;
constexpr size_t kListBuffer = 64 * 1024;
constexpr size_t kPage = 4096;
constexpr uint64_t kWriteBack = uint64_t{1} << 20;

[[noreturn]] void Die(const char* what) {
  std::perror(what);
  std::exit(1);
}

void* PageAligned(size_t size) {
  void* p = nullptr;
  if (posix_memalign(&p, kPage, size) != 0) Die("posix_memalign");
  return p;
}

void ReadAt(int fd, void* buffer, size_t size, off_t offset) {
  auto* to = static_cast<char*>(buffer);
  while (size > 0) {
    const ssize_t n = pread(fd, to, size, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Die("pread");
    to += n;
    size -= static_cast<size_t>(n);
    offset += n;
  }
}

void WriteAll(int fd, const char* bytes, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Die("write");
    bytes += n;
    size -= static_cast<size_t>(n);
  }
}

int OpenUserFile(const char* path) {
  int fd = open(path, O_RDONLY | O_NOATIME);
  if (fd < 0 && errno == EPERM) fd = open(path, O_RDONLY);
  if (fd < 0) Die(path);
  return fd;
}

// The text the lists' bytes are copied from: as long as the longest card.
constexpr size_t kSourceSize = 8192;

// A list file behind a 64 KiB buffer into which each entry's bytes are stored:
// the file itself, emptied, or a new file that Publish puts in its place.
class List {
 public:
  List(const char* path, const char* source, bool publish, bool write_back)
      : path_(path),
        buffer_(static_cast<char*>(PageAligned(kListBuffer))),
        source_(source),
        publish_(publish),
        write_back_(write_back) {
    if (!publish) {
      fd_ = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd_ < 0) Die(path);
      return;
    }
    const size_t slash = path_.rfind('/');
    dir_path_ = slash == std::string::npos ? "." : path_.substr(0, slash + 1);
    name_ = slash == std::string::npos ? path_ : path_.substr(slash + 1);
    dir_ = open(dir_path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_ < 0) Die(dir_path_.c_str());
    fd_ = openat(dir_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd_ < 0) {
      temporary_ = TemporaryName();
      fd_ = openat(dir_, temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd_ < 0) Die(temporary_.c_str());
    }
    struct stat old {};
    const mode_t mode =
        fstatat(dir_, name_.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 ? old.st_mode & 0777 : 0644;
    if (fchmod(fd_, mode) != 0) Die("fchmod");
  }
  void Add(uint64_t bytes) {
    while (bytes > 0) {
      const size_t take =
          static_cast<size_t>(std::min<uint64_t>({bytes, kListBuffer - used_, kSourceSize}));
      std::memcpy(buffer_ + used_, source_, take);
      used_ += take;
      bytes -= take;
      if (used_ == kListBuffer) Drain();
    }
  }
  // The rest of the buffer; an emptied list is closed, a new one waits for Publish.
  void Finish() {
    Drain();
    if (!publish_ && close(fd_) != 0) Die("close");
  }
  void Flush() {
    if (fdatasync(fd_) != 0) Die("fdatasync");
  }
  void Publish() {
    if (temporary_.empty()) {
      temporary_ = TemporaryName();
      const std::string self = "/proc/self/fd/" + std::to_string(fd_);
      if (linkat(fd_, "", dir_, temporary_.c_str(), AT_EMPTY_PATH) != 0 &&
          linkat(AT_FDCWD, self.c_str(), dir_, temporary_.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        Die("linkat");
      }
    }
    if (renameat(dir_, temporary_.c_str(), dir_, name_.c_str()) != 0) Die("renameat");
    if (close(fd_) != 0 || close(dir_) != 0) Die("close");
  }

 private:
  void Drain() {
    WriteAll(fd_, buffer_, used_);
    written_ += used_;
    used_ = 0;
    if (write_back_ && written_ - write_back_from_ >= kWriteBack) {
      (void)sync_file_range(fd_, static_cast<off_t>(write_back_from_),
                            static_cast<off_t>(written_ - write_back_from_), SYNC_FILE_RANGE_WRITE);
      write_back_from_ = written_;
    }
  }
  std::string TemporaryName() const {
    return "." + name_ + "." + std::to_string(getpid()) + "." + std::to_string(rand()) + ".new";
  }

  std::string path_, dir_path_, name_, temporary_;
  int fd_ = -1;
  int dir_ = -1;
  char* buffer_;
  const char* source_;
  bool publish_;
  bool write_back_;
  size_t used_ = 0;
  uint64_t written_ = 0;
  uint64_t write_back_from_ = 0;
};

int Main(int argc, char** argv) {
  const bool publish = argc > 1 && std::strcmp(argv[1], "--publish") == 0;
  if (publish) {
    --argc;
    ++argv;
  }
  const bool write_back = publish && argc > 1 && std::strcmp(argv[1], "--write-back") == 0;
  if (write_back) {
    --argc;
    ++argv;
  }
  if (argc != 8) {
    std::fprintf(stderr,
                 "usage: read_rule_floor [--publish [--write-back]] PLAN USERS.BBS USERSPB.BBS "
                 "ALLCARDS NEWCARDS ALLLINES NEWLINES\n");
    return 2;
  }
  const int plan_fd = open(argv[1], O_RDONLY);
  struct stat plan_stat {};
  if (plan_fd < 0 || fstat(plan_fd, &plan_stat) != 0) Die(argv[1]);
  PlanHeader header;
  ReadAt(plan_fd, &header, sizeof header, 0);
  if (header.magic != kPlanMagic ||
      static_cast<uint64_t>(plan_stat.st_size) !=
          sizeof header + uint64_t{header.user_count} * sizeof(PlanEntry)) {
    std::fprintf(stderr, "read_rule_floor: %s is no plan\n", argv[1]);
    return 1;
  }
  std::vector<PlanEntry> plan(header.user_count);
  if (!plan.empty()) ReadAt(plan_fd, plan.data(), plan.size() * sizeof(PlanEntry), sizeof header);
  close(plan_fd);

  const int users = OpenUserFile(argv[2]);
  const int userspb = OpenUserFile(argv[3]);
  const uint32_t user_count = header.user_count;

  // The first pass, into a page-aligned buffer.
  auto* first_pass = static_cast<char*>(PageAligned(kFirstPassRecords * kUsersRecord));
  for (uint32_t first = 0; first < user_count; first += kFirstPassRecords) {
    const uint32_t count =
        user_count - first < kFirstPassRecords ? user_count - first : kFirstPassRecords;
    ReadAt(users, first_pass, count * kUsersRecord, static_cast<off_t>(first * kUsersRecord));
  }
  free(first_pass);

  std::vector<char> source(kSourceSize);
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<char>(' ' + i % 95);
  List lists[4] = {List(argv[4], source.data(), publish, write_back),
                   List(argv[5], source.data(), publish, write_back),
                   List(argv[6], source.data(), publish, write_back),
                   List(argv[7], source.data(), publish, write_back)};
  for (int i = 0; i < 4; ++i) lists[i].Add(header.head_bytes[i]);

  auto* users_buffer = static_cast<char*>(PageAligned(kRun * kUsersRecord));
  auto* userspb_buffer = static_cast<char*>(PageAligned(kRun * kUsersPbRecord));
  uint32_t held_until = 0;  // positions below this were read with an earlier run
  for (uint32_t p = 0; p < user_count; ++p) {
    if (p >= held_until) {
      const uint32_t record = plan[p].record;
      uint32_t run = 1;
      while (run < kRun && p + run < user_count && plan[p + run].record == record + run) ++run;
      const off_t index = record - 1;
      ReadAt(users, users_buffer, run * kUsersRecord, index * static_cast<off_t>(kUsersRecord));
      ReadAt(userspb, userspb_buffer, run * kUsersPbRecord,
             index * static_cast<off_t>(kUsersPbRecord));
      held_until = p + run;
    }
    lists[0].Add(plan[p].card_bytes);
    if (plan[p].is_new) lists[1].Add(plan[p].card_bytes);
    lists[2].Add(plan[p].line_bytes);
    if (plan[p].is_new) lists[3].Add(plan[p].line_bytes);
  }

  for (int i = 0; i < 4; ++i) lists[i].Add(header.tail_bytes[i]);
  for (List& list : lists) list.Finish();
  if (publish) {
    for (List& list : lists) list.Flush();
    for (List& list : lists) list.Publish();
  }
  close(users);
  close(userspb);
  return 0;
}

}  // namespace
}  // namespace callerscope::floor

int main(int argc, char** argv) { return callerscope::floor::Main(argc, argv); }
