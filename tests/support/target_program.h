// Starting a program of this build (callerscope, the sample tool) on the machine
// that runs the tests: as it is, or through the build's emulator when the build
// has one (CMAKE_CROSSCOMPILING_EMULATOR: qemu-user for a cross build), which is
// what a test must do for every program of the build it starts. A program of the
// host (/bin/sh, tmux, setpriv) is started as it is.
#pragma once

#include <string>
#include <vector>

namespace callerscope {

// A command line and the environment to start it with.
struct TargetCommand {
  std::vector<std::string> argv;
  std::vector<std::string> environment;
};

// `argv` and `environment` as this machine starts them. When `argv[0]` is a
// program built for the target and the build has an emulator, the emulator's
// command line comes first, and the dynamic loader's settings (LD_PRELOAD, ...)
// become the emulator's options, so that they reach the program, not the
// emulator. Anything else is returned unchanged.
TargetCommand ForTarget(std::vector<std::string> argv, std::vector<std::string> environment = {});

// The command line of ForTarget, each word quoted for the shell: for a script, a
// tmux pane or std::system.
std::string TargetShellCommand(const std::vector<std::string>& argv);

// `/bin/sh -c 'exec "$@" REDIRECTIONS'` with the command line of ForTarget as its
// arguments: the program of `argv` started with the shell's `redirections`
// (`>&-`, `1<>FILE`).
std::vector<std::string> WithRedirections(const std::string& redirections,
                                          const std::vector<std::string>& argv);

// This process's environment.
std::vector<std::string> InheritedEnvironment();

// Pointers to `strings` and a null pointer after them, as execve takes argv and
// envp. Made before a fork, so that the child allocates nothing.
std::vector<char*> ExecArray(std::vector<std::string>& strings);

}  // namespace callerscope
