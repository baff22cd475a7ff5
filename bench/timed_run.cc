// Times commands as whole processes, in paired rounds: one warm-up run of each,
// then RUNS rounds in which each command runs once, the order rotating by one
// each round, so that a change in the machine's load falls on all of them alike
// and no command always runs first or after the same one. The figure for two
// commands is the median of their per-round ratios, with its interquartile range.
//
// Every run starts in a new session, so the child has no controlling terminal
// and /dev/tty cannot be opened; standard input, output and error are /dev/null
// (the command may redirect inside itself, e.g. through sh -c). Before each run
// the disk is brought up to date (sync), outside the time. A command whose label
// ends in "@cold" runs with the files named by --evict out of the page cache:
// each is written back (fdatasync), dropped (POSIX_FADV_DONTNEED), and mincore
// must then find none of its pages resident, else timed_run fails. A command
// whose label ends in "@tty" keeps timed_run's standard error and its session,
// so that, run from a terminal, it draws its screen there as a sysop's run does
// (bench/terminal.sh runs timed_run inside a tmux pane).
//
//   timed_run [--evict FILE]... [--ratio A/B]... RUNS LABEL COMMAND [ARG...]
//             [::: LABEL COMMAND [ARG...]]...
//
// Prints one line per command, "time LABEL MEDIAN Q1 Q3 MIN MAX PEAK_RSS_KIB"
// (seconds; the peak resident set size from wait4), then one per --ratio,
// "ratio A B MEDIAN Q1 Q3". Exits 1 when a run fails or a file stays cached.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct RunResult {
  double seconds = 0;
  long max_rss_kib = 0;
  bool ok = false;
};

struct Command {
  std::string label;
  bool cold = false;
  bool tty = false;  // keeps standard error and the session
  char** argv = nullptr;
  std::vector<double> times;  // one per round, in round order
  long max_rss_kib = 0;
};

double Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Pages of the open file `fd` (of `size` bytes) in the page cache.
size_t ResidentPages(int fd, size_t size) {
  if (size == 0) return 0;
  void* map = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  if (map == MAP_FAILED) {
    std::perror("timed_run: mmap");
    std::exit(1);
  }
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> resident((size + page - 1) / page);
  if (mincore(map, size, resident.data()) != 0) {
    std::perror("timed_run: mincore");
    std::exit(1);
  }
  munmap(map, size);
  return static_cast<size_t>(
      std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return r & 1; }));
}

// Takes `path` out of the page cache and proves it; exits when a page stays.
void Evict(const char* path) {
  const int fd = open(path, O_RDONLY);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) {
    std::perror(path);
    std::exit(1);
  }
  const size_t size = static_cast<size_t>(st.st_size);
  size_t left = 0;
  // A page still under read-ahead I/O is dropped only once that is done: a few tries.
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (fdatasync(fd) != 0 || posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) != 0) {
      std::perror(path);
      std::exit(1);
    }
    left = ResidentPages(fd, size);
    if (left == 0) break;
    usleep(1000);
  }
  close(fd);
  if (left != 0) {
    std::fprintf(stderr, "timed_run: %zu pages of %s stay in the page cache\n", left, path);
    std::exit(1);
  }
}

RunResult RunOnce(const Command& command, const std::vector<const char*>& evict) {
  RunResult result;
  // The write-back of the run before is not charged to this one.
  sync();
  if (command.cold) {
    for (const char* path : evict) Evict(path);
  }
  const double start = Now();
  const pid_t pid = fork();
  if (pid < 0) return result;
  if (pid == 0) {
    if (!command.tty) setsid();
    const int null_fd = open("/dev/null", O_RDWR);
    if (null_fd >= 0) {
      dup2(null_fd, 0);
      dup2(null_fd, 1);
      if (!command.tty) dup2(null_fd, 2);
      if (null_fd > 2) close(null_fd);
    }
    execvp(command.argv[0], command.argv);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return result;
  result.seconds = Now() - start;
  result.max_rss_kib = usage.ru_maxrss;
  result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return result;
}

// The q-quantile of `values` by linear interpolation between the sorted values.
double Quantile(std::vector<double> values, double q) {
  std::sort(values.begin(), values.end());
  const double at = q * static_cast<double>(values.size() - 1);
  const size_t below = static_cast<size_t>(at);
  if (below + 1 >= values.size()) return values.back();
  return values[below] + (at - static_cast<double>(below)) * (values[below + 1] - values[below]);
}

int Usage() {
  std::fprintf(stderr,
               "usage: timed_run [--evict FILE]... [--ratio A/B]... RUNS LABEL COMMAND [ARG...] "
               "[::: LABEL COMMAND [ARG...]]...\n");
  return 2;
}

const Command* Find(const std::vector<Command>& commands, std::string_view label) {
  for (const Command& command : commands) {
    if (command.label == label) return &command;
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<const char*> evict;
  std::vector<std::pair<std::string, std::string>> ratios;
  int i = 1;
  for (; i + 1 < argc && argv[i][0] == '-'; i += 2) {
    const std::string_view option = argv[i];
    if (option == "--evict") {
      evict.push_back(argv[i + 1]);
    } else if (option == "--ratio") {
      const std::string_view pair = argv[i + 1];
      const size_t slash = pair.find('/');
      if (slash == std::string_view::npos) return Usage();
      ratios.emplace_back(pair.substr(0, slash), pair.substr(slash + 1));
    } else {
      return Usage();
    }
  }
  if (argc - i < 3) return Usage();
  const int runs = std::atoi(argv[i]);
  if (runs < 1) {
    std::fprintf(stderr, "timed_run: RUNS must be at least 1\n");
    return 2;
  }
  // Each command ends where a ":::" stands; the separator becomes its argv's end.
  std::vector<Command> commands;
  for (int start = i + 1; start < argc;) {
    int end = start;
    while (end < argc && std::strcmp(argv[end], ":::") != 0) ++end;
    if (end - start < 2) {
      std::fprintf(stderr, "timed_run: a command needs a label and a program\n");
      return 2;
    }
    Command command;
    command.label = argv[start];
    command.cold = command.label.ends_with("@cold");
    command.tty = command.label.ends_with("@tty");
    command.argv = argv + start + 1;
    if (end < argc) argv[end] = nullptr;
    commands.push_back(std::move(command));
    start = end + 1;
  }
  for (const auto& [a, b] : ratios) {
    if (Find(commands, a) == nullptr || Find(commands, b) == nullptr) {
      std::fprintf(stderr, "timed_run: no command labelled %s or %s\n", a.c_str(), b.c_str());
      return 2;
    }
  }

  auto run = [&](Command& command, bool timed) {
    const RunResult result = RunOnce(command, evict);
    if (!result.ok) {
      std::fprintf(stderr, "timed_run: %s (%s) failed\n", command.label.c_str(), command.argv[0]);
      std::exit(1);
    }
    if (!timed) return;
    command.times.push_back(result.seconds);
    command.max_rss_kib = std::max(command.max_rss_kib, result.max_rss_kib);
  };
  for (Command& command : commands) run(command, /*timed=*/false);
  for (int round = 0; round < runs; ++round) {
    for (size_t k = 0; k < commands.size(); ++k) {
      run(commands[(k + static_cast<size_t>(round)) % commands.size()], /*timed=*/true);
    }
  }

  for (const Command& command : commands) {
    const std::vector<double>& t = command.times;
    std::printf("time %s %.6f %.6f %.6f %.6f %.6f %ld\n", command.label.c_str(), Quantile(t, 0.5),
                Quantile(t, 0.25), Quantile(t, 0.75), *std::min_element(t.begin(), t.end()),
                *std::max_element(t.begin(), t.end()), command.max_rss_kib);
  }
  for (const auto& [a, b] : ratios) {
    const Command& top = *Find(commands, a);
    const Command& bottom = *Find(commands, b);
    std::vector<double> per_round(top.times.size());
    for (size_t r = 0; r < per_round.size(); ++r) per_round[r] = top.times[r] / bottom.times[r];
    std::printf("ratio %s %s %.4f %.4f %.4f\n", a.c_str(), b.c_str(), Quantile(per_round, 0.5),
                Quantile(per_round, 0.25), Quantile(per_round, 0.75));
  }
  return 0;
}
