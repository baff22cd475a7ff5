/*
 * Runs a check in a forked child that has given up root, and brings its result string back through
 * a pipe. The tree is handed over before the fork, while the process still has the right to change
 * owners. The parent reads until end of input or the deadline, then reaps the child and judges how
 * it ended. Without root, none of this happens and the check runs directly.
 */
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>

#include "tests/support/time_limits.h"
#include "tests/support/unprivileged.h"

namespace callerscope {
namespace {

constexpr auto kLimit = Scaled(std::chrono::seconds(10));

// Hands `tree` to the user, so that its modes are the owner's and bind.
bool HandOver(const std::string& tree, uid_t uid, gid_t gid) {
  // lchown changes a symbolic link itself, so a link in the tree does not hand over a target
  // outside it.
  if (::lchown(tree.c_str(), uid, gid) != 0) return false;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(tree, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (::lchown(it->path().c_str(), uid, gid) != 0) return false;
  }
  // A failed step of the walk ends the loop through `error`, so a partly handed-over tree is
  // reported as a failure.
  return !error;
}

}  // namespace

std::optional<std::string> RunUnprivileged(const std::string& tree,
                                           const std::function<std::string()>& check,
                                           std::string* why) {
  if (::geteuid() != 0) return check();
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr || nobody->pw_uid == 0) {
    *why = "running as root, and there is no user 'nobody' to drop to";
    return std::nullopt;
  }
  // getpwnam returns storage that a later lookup may overwrite, so the ids are copied out.
  const uid_t uid = nobody->pw_uid;
  const gid_t gid = nobody->pw_gid;
  if (!HandOver(tree, uid, gid)) {
    *why = "running as root, and " + tree + " cannot be handed to 'nobody'";
    return std::nullopt;
  }
  int fds[2];
  if (::pipe(fds) != 0) {
    *why = "no pipe to the unprivileged child";
    return std::nullopt;
  }
  const pid_t pid = ::fork();
  if (pid < 0) {
    *why = "no unprivileged child: fork failed";
    return std::nullopt;
  }
  if (pid == 0) {
    ::close(fds[0]);
    std::string result;
    // The order matters: setgroups and setgid need root's privilege, which setuid gives up for
    // good.
    if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0 ||
        ::geteuid() == 0) {
      result = "the child could not drop to 'nobody'";
    } else {
      result = check();
    }
    // A write to the pipe may take only part of the bytes, so the loop continues from `done`.
    for (size_t done = 0; done < result.size();) {
      const ssize_t n = ::write(fds[1], result.data() + done, result.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  // The watchdog: a check that blocks fails here, at once, not at ctest's timeout.
  const auto deadline = std::chrono::steady_clock::now() + kLimit;
  std::string result;
  bool ended = false, in_time = true;
  // The pipe is read before waitpid: a result larger than the pipe holds would otherwise block the
  // child in write while the parent waited for its end.
  while (!ended) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // The time left is computed afresh each round, so a child that keeps sending small pieces
    // cannot extend the deadline.
    if (left.count() <= 0) {
      in_time = false;
      break;
    }
    pollfd ready{fds[0], POLLIN, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n > 0) {
      result.append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      // A read of 0 means that no write end is open any more, normally because the child has
      // exited.
      ended = true;
    }
  }
  ::close(fds[0]);
  // The kill must come before the blocking waitpid, which would otherwise wait as long as the
  // check hangs.
  if (!in_time) ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!in_time)
    return "the unprivileged check did not end within " + std::to_string(kLimit.count()) +
           " s: killed";
  // What arrived before the abnormal end is kept in front. The number is the raw wait status: on
  // Linux, exit code 1 shows as 256.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return result + " [the unprivileged check ended abnormally, status " + std::to_string(status) +
           "]";
  }
  return result;
}

}  // namespace callerscope
