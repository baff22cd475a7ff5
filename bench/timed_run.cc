// Times a command as a whole process: one warm-up run, then RUNS timed runs.
// Every run starts in a new session, so the child has no controlling terminal
// and /dev/tty cannot be opened; standard input, output and error are /dev/null
// (the command may redirect inside itself, e.g. through sh -c). Before each run
// the disk is brought up to date (sync), outside the time.
//
//   timed_run RUNS COMMAND [ARG...]
//
// Prints one line: the median wall time in seconds, the least and the greatest,
// and the peak resident set size in KiB over all runs (from wait4). Exits 1 when
// a run fails.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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
    std::fprintf(stderr, "usage: timed_run RUNS COMMAND [ARG...]\n");
    return 2;
  }
  const int runs = std::atoi(argv[1]);
  if (runs < 1) {
    std::fprintf(stderr, "timed_run: RUNS must be at least 1\n");
    return 2;
  }
  char** command = argv + 2;

  if (!RunOnce(command).ok) {
    std::fprintf(stderr, "timed_run: %s failed\n", command[0]);
    return 1;
  }
  std::vector<double> times;
  long max_rss_kib = 0;
  for (int i = 0; i < runs; ++i) {
    const RunResult result = RunOnce(command);
    if (!result.ok) {
      std::fprintf(stderr, "timed_run: %s failed\n", command[0]);
      return 1;
    }
    times.push_back(result.seconds);
    max_rss_kib = std::max(max_rss_kib, result.max_rss_kib);
  }
  std::sort(times.begin(), times.end());
  const size_t n = times.size();
  const double median = n % 2 == 1 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
  std::printf("%.6f %.6f %.6f %ld\n", median, times.front(), times.back(), max_rss_kib);
  return 0;
}
