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
// The lists are published as the run publishes them: each is written to a new
// file without a name (O_TMPFILE) in the directory of its path; when all are
// written, each is flushed (fdatasync), then each is linked to a temporary name
// and renamed over its path, signals held from the link to the rename. With
// --in-place the lists are truncated and written in place, as before publication.
//
//   read_rule_floor [--in-place] PLAN USERS.BBS USERSPB.BBS ALLCARDS NEWCARDS ALLLINES NEWLINES
#include <fcntl.h>
#include <signal.h>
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

// The directory part of `path` ("." for a bare name) and its last component.
std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}
std::string NameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// A list file behind a 64 KiB buffer into which each entry's bytes are stored:
// a new file beside its path, or (in place) the path itself.
class List {
 public:
  List(const char* path, const char* source, bool in_place)
      : path_(path),
        in_place_(in_place),
        buffer_(static_cast<char*>(PageAligned(kListBuffer))),
        source_(source) {
    if (in_place_) {
      fd_ = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    } else {
      directory_ = open(DirectoryOf(path_).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (directory_ < 0) Die(path);
      fd_ = openat(directory_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    }
    if (fd_ < 0) Die(path);
  }
  void Add(uint64_t bytes) {
    while (bytes > 0) {
      const size_t take =
          static_cast<size_t>(std::min<uint64_t>({bytes, kListBuffer - used_, kSourceSize}));
      std::memcpy(buffer_ + used_, source_, take);
      used_ += take;
      bytes -= take;
      if (used_ == kListBuffer) {
        WriteAll(fd_, buffer_, kListBuffer);
        used_ = 0;
      }
    }
  }
  // Writes out what the buffer holds; a list written in place is closed.
  void Finish() {
    WriteAll(fd_, buffer_, used_);
    if (in_place_ && close(fd_) != 0) Die("close");
  }
  void Sync() {
    if (!in_place_ && fdatasync(fd_) != 0) Die("fdatasync");
  }
  void Publish() {
    if (in_place_) return;
    sigset_t all, saved;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &saved);
    const std::string temporary = ".floor-" + std::to_string(getpid()) + "-" + NameOf(path_);
    if (linkat(fd_, "", directory_, temporary.c_str(), AT_EMPTY_PATH) != 0) {
      const std::string self = "/proc/self/fd/" + std::to_string(fd_);
      if (linkat(AT_FDCWD, self.c_str(), directory_, temporary.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        Die("linkat");
      }
    }
    if (renameat(directory_, temporary.c_str(), directory_, NameOf(path_).c_str()) != 0) {
      Die("renameat");
    }
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    if (close(fd_) != 0 || close(directory_) != 0) Die("close");
  }

 private:
  std::string path_;
  bool in_place_;
  int fd_ = -1;
  int directory_ = -1;
  char* buffer_;
  const char* source_;
  size_t used_ = 0;
};

int Main(int argc, char** argv) {
  const bool in_place = argc > 1 && std::strcmp(argv[1], "--in-place") == 0;
  if (in_place) {
    --argc;
    ++argv;
  }
  if (argc != 8) {
    std::fprintf(stderr,
                 "usage: read_rule_floor [--in-place] PLAN USERS.BBS USERSPB.BBS "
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
  List lists[4] = {List(argv[4], source.data(), in_place), List(argv[5], source.data(), in_place),
                   List(argv[6], source.data(), in_place), List(argv[7], source.data(), in_place)};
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
  for (List& list : lists) list.Sync();
  for (List& list : lists) list.Publish();
  close(users);
  close(userspb);
  return 0;
}

}  // namespace
}  // namespace callerscope::floor

int main(int argc, char** argv) { return callerscope::floor::Main(argc, argv); }
