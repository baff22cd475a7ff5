/*
 * Launches the built program with a preloaded library in front of it and collects its exit code.
 * The environment and command line are put together first, passed through ForTarget, and turned
 * into pointer arrays before the fork, so the child only opens files, moves descriptors and calls
 * execve. The overload taking a file name for standard error opens it and delegates to the one
 * taking a descriptor. The returned pid goes to the wait function, which reaps the child.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string_view>
#include <thread>

#include "tests/support/stand_in.h"
#include "tests/support/target_program.h"

extern char** environ;

namespace callerscope {

pid_t StartWithStandIn(const std::string& directory, const std::vector<std::string>& args,
                       const std::vector<std::string>& settings, const std::string& out, int err) {
  // A sanitizer's runtime wants to be loaded first; the stand-in comes before it.
  std::vector<std::string> environment = {"ASAN_OPTIONS=verify_asan_link_order=0"};
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view setting = *entry;
    if (setting.starts_with("ASAN_OPTIONS=")) {
      // Slot 0 is reserved for ASAN_OPTIONS, so an inherited value is extended in place and not
      // added a second time.
      environment[0] = std::string(setting) + ":verify_asan_link_order=0";
    } else {
      environment.emplace_back(setting);
    }
  }
  environment.push_back(std::string("LD_PRELOAD=") + CALLERSCOPE_BLOCK_PRELOAD);
  environment.insert(environment.end(), settings.begin(), settings.end());
  std::vector<std::string> words = {CALLERSCOPE_BINARY};
  words.insert(words.end(), args.begin(), args.end());
  // LD_PRELOAD must already be in the environment here, because ForTarget turns LD_ entries into
  // emulator options when there is an emulator.
  TargetCommand command = ForTarget(std::move(words), std::move(environment));
  // The pointers refer to strings inside `command`, which must stay alive and unchanged until the
  // execve.
  const std::vector<char*> argv = ExecArray(command.argv), envp = ExecArray(command.environment);
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();  // no terminal: the console's plain lines go to `err`
    const int in = open("/dev/null", O_RDONLY);
    const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // A negative `err`, as when the other overload could not open its file, also ends the child
    // with 127.
    if (in < 0 || out_fd < 0 || err < 0 || chdir(directory.c_str()) != 0) _exit(127);
    dup2(in, 0);
    dup2(out_fd, 1);
    dup2(err, 2);
    signal(SIGINT, SIG_DFL);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  return pid;
}

pid_t StartWithStandIn(const std::string& directory, const std::vector<std::string>& args,
                       const std::vector<std::string>& settings, const std::string& out,
                       const std::string& err) {
  // Close-on-exec drops the child's original descriptor at execve; the copy that dup2 makes on 2
  // does not inherit the flag and stays open.
  const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const pid_t pid = StartWithStandIn(directory, args, settings, out, err_fd);
  if (err_fd >= 0) close(err_fd);
  return pid;
}

int WaitForChild(pid_t pid, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) != pid) {
    if (std::chrono::steady_clock::now() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // An exit code of 3 returns 3, and an end by SIGTERM (15) returns 143. Neither can be mistaken
  // for the -1 of a timeout.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace callerscope
