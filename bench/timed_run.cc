// Times commands as whole processes: one warm-up run of each, then RUNS rounds
// in which each command runs once, in the order given, so that a change in the
// machine's load falls on all of them alike. Every run starts in a new session,
// so the child has no controlling terminal and /dev/tty cannot be opened;
// standard input, output and error are /dev/null (the command may redirect
// inside itself, e.g. through sh -c). Before each run the disk is brought up to
// date (sync), outside the time.
//
//   timed_run RUNS COMMAND [ARG...] [::: COMMAND [ARG...]]...
//
// Prints one line per command: the median wall time in seconds, the least and
// the greatest, and the peak resident set size in KiB over its runs (from
// wait4). Exits 1 when a run fails.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

struct RunResult {
  double seconds = 0;
  long max_rss_kib = 0;
  bool ok = false;
};

double Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

RunResult RunOnce(char** argv) {
  RunResult result;
  // The write-back of the run before is not charged to this one.
  sync();
  const double start = Now();
  const pid_t pid = fork();
  if (pid < 0) return result;
  if (pid == 0) {
    setsid();
    const int null_fd = open("/dev/null", O_RDWR);
    if (null_fd >= 0) {
      dup2(null_fd, 0);
      dup2(null_fd, 1);
      dup2(null_fd, 2);
      if (null_fd > 2) close(null_fd);
    }
    execvp(argv[0], argv);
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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: timed_run RUNS COMMAND [ARG...] [::: COMMAND [ARG...]]...\n");
    return 2;
  }
  const int runs = std::atoi(argv[1]);
  if (runs < 1) {
    std::fprintf(stderr, "timed_run: RUNS must be at least 1\n");
    return 2;
  }
  // Each command ends where a ":::" stands; the separator becomes its argv's end.
  std::vector<char**> commands = {argv + 2};
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], ":::") == 0) {
      argv[i] = nullptr;
      commands.push_back(argv + i + 1);
    }
  }
  for (char** command : commands) {
    if (command[0] == nullptr) {
      std::fprintf(stderr, "timed_run: an empty command\n");
      return 2;
    }
  }

  for (char** command : commands) {
    if (!RunOnce(command).ok) {
      std::fprintf(stderr, "timed_run: %s failed\n", command[0]);
      return 1;
    }
  }
  std::vector<std::vector<double>> times(commands.size());
  std::vector<long> max_rss_kib(commands.size(), 0);
  for (int i = 0; i < runs; ++i) {
    for (size_t c = 0; c < commands.size(); ++c) {
      const RunResult result = RunOnce(commands[c]);
      if (!result.ok) {
        std::fprintf(stderr, "timed_run: %s failed\n", commands[c][0]);
        return 1;
      }
      times[c].push_back(result.seconds);
      max_rss_kib[c] = std::max(max_rss_kib[c], result.max_rss_kib);
    }
  }
  for (size_t c = 0; c < commands.size(); ++c) {
    std::vector<double>& t = times[c];
    std::sort(t.begin(), t.end());
    const size_t n = t.size();
    const double median = n % 2 == 1 ? t[n / 2] : (t[n / 2 - 1] + t[n / 2]) / 2;
    std::printf("%.6f %.6f %.6f %ld\n", median, t.front(), t.back(), max_rss_kib[c]);
  }
  return 0;
}
