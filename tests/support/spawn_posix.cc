/*
 * Runs the built program as a child process with its own streams, directory and environment, and
 * waits for it under a time limit. A test composes the environment first and hands it to the start
 * function, which returns the child's pid at once without waiting. The wait then polls that pid
 * and reaps the child, killing it when the limit passes.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string_view>
#include <thread>

#include "tests/support/spawn.h"

extern char** environ;

namespace callerscope {
namespace {

std::string_view NameOf(std::string_view setting) { return setting.substr(0, setting.find('=')); }

}  // namespace

std::vector<std::string> EnvironmentWith(const std::vector<std::string>& settings) {
  std::vector<std::string> environment = settings;
  bool preloaded = false;
  for (const std::string& setting : settings) preloaded |= NameOf(setting) == "LD_PRELOAD";
  std::string sanitizer = "ASAN_OPTIONS=";
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view setting = *entry;
    bool replaced = false;
    for (const std::string& own : settings) replaced |= NameOf(own) == NameOf(setting);
    if (replaced) continue;
    // The inherited value is held back here and added once after the loop, joined by a colon:
    // ASAN_OPTIONS=a=1 ends up as ASAN_OPTIONS=a=1:verify_asan_link_order=0.
    if (preloaded && NameOf(setting) == "ASAN_OPTIONS") {
      sanitizer = std::string(setting) + ":";
      continue;
    }
    environment.emplace_back(setting);
  }
  if (preloaded) environment.push_back(sanitizer + "verify_asan_link_order=0");
  return environment;
}

pid_t StartProgram(const std::string& directory, const std::string& output_path, int error_fd,
                   const std::vector<std::string>& environment) {
  // envp points into these copies, so the vector must not change once the pointers are taken.
  std::vector<std::string> entries = environment;
  std::vector<char*> envp;
  for (std::string& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Both files are opened before chdir, so a relative output_path is resolved against the test's
    // own directory. Exit code 127 also stands for a failed execve below.
    if (in < 0 || out < 0 || chdir(directory.c_str()) != 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(error_fd, 2);
    // An ignored signal stays ignored across fork and execve, so the default is set explicitly.
    signal(SIGINT, SIG_DFL);
    const char* argv[] = {CALLERSCOPE_BINARY, nullptr};
    execve(CALLERSCOPE_BINARY, const_cast<char* const*>(argv), envp.data());
    _exit(127);
  }
  return pid;
}

bool WaitForEnd(pid_t pid, int* status, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (waitpid(pid, status, WNOHANG) != pid) {
    if (std::chrono::steady_clock::now() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, status, 0);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace callerscope
