/*
 * Forks a child with its three standard streams redirected, replaces it with the program, waits
 * for its end and reads back what it wrote. Output goes to files in a temporary directory instead
 * of pipes, so a child that writes much cannot block on a full pipe.
 */
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "tests/support/process.h"
#include "tests/support/run_fixture.h"
#include "tests/support/target_program.h"

namespace callerscope {

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& directory,
                         const std::vector<std::string>& environment, bool merge_output,
                         const StandardErrorOn* error_on) {
  TempDir capture;
  const std::string out_path = capture / "out", err_path = capture / "err";
  std::vector<std::string> variables = environment;
  // A sanitizer report in the child must end it with the sanitizer's own exit code.
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
    if (const char* value = getenv(name)) variables.push_back(std::string(name) + "=" + value);
  }
  TargetCommand command = ForTarget(argv, std::move(variables));
  // Both arrays are built before the fork, which leaves the child little but system calls to make.
  const std::vector<char*> args = ExecArray(command.argv), env = ExecArray(command.environment);
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    setsid();  // no controlling terminal: the program runs headless
    int in = open("/dev/null", O_RDONLY);
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Without O_CREAT a missing `error_on` file ends the child with 127. The open comes before
    // chdir, so a relative path counts from this process's directory.
    int err = error_on
                  ? open(error_on->path.c_str(), error_on->append ? O_WRONLY | O_APPEND : O_RDWR)
                  : open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0 || chdir(directory.c_str()) != 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(merge_output ? out : err, 2);
    execve(args[0], args.data(), env.data());
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  ProcessResult result;
  // A child killed by signal 9 gives 128 + 9 = 137.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.standard_output = ReadFileBytes(out_path);
  if (!error_on) result.standard_error = ReadFileBytes(err_path);
  return result;
}

}  // namespace callerscope
