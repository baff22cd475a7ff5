#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <initializer_list>

#include "tests/support/target_program.h"

extern char** environ;

namespace callerscope {
namespace {

// The build's emulator and its options (CMAKE_CROSSCOMPILING_EMULATOR); none
// for a build that runs its programs itself.
const std::vector<std::string>& Emulator() {
  static const std::vector<std::string> emulator = [] {
    std::vector<std::string> words;
    for (const char* word : std::initializer_list<const char*>{CALLERSCOPE_EMULATOR}) {
      words.emplace_back(word);
    }
    return words;
  }();
  return emulator;
}

// The bytes of an ELF header that say what machine it runs on: class, byte order
// (e_ident 4 and 5) and e_machine (18 and 19). Empty for what is no ELF file.
std::string MachineOf(const std::string& path) {
  std::array<char, 20> header{};
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  const ssize_t got = ::read(fd, header.data(), header.size());
  ::close(fd);
  if (got != static_cast<ssize_t>(header.size()) || std::string(header.data(), 4) !=
                                                        "\x7F"
                                                        "ELF") {
    return "";
  }
  return {header[4], header[5], header[18], header[19]};
}

// Whether `program` is built for the machine this test program is built for:
// under an emulator, /proc/self/exe is the test program, not the emulator.
bool IsTargetProgram(const std::string& program) {
  static const std::string target = MachineOf("/proc/self/exe");
  return program.find('/') != std::string::npos && !target.empty() && MachineOf(program) == target;
}

std::string ShellQuoted(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

TargetCommand ForTarget(std::vector<std::string> argv, std::vector<std::string> environment) {
  if (Emulator().empty() || argv.empty() || !IsTargetProgram(argv[0])) {
    return {std::move(argv), std::move(environment)};
  }
  // The emulator, its options for the program's environment, then the rest of
  // its command line (the target's dynamic loader and its options).
  TargetCommand command;
  command.argv = {Emulator().front()};
  for (std::string& entry : environment) {
    if (entry.starts_with("LD_")) {
      command.argv.insert(command.argv.end(), {"-E", entry});
    } else {
      command.environment.push_back(std::move(entry));
    }
  }
  command.argv.insert(command.argv.end(), Emulator().begin() + 1, Emulator().end());
  command.argv.insert(command.argv.end(), argv.begin(), argv.end());
  return command;
}

std::string TargetShellCommand(const std::vector<std::string>& argv) {
  std::string line;
  for (const std::string& word : ForTarget(argv).argv) {
    if (!line.empty()) line += ' ';
    line += ShellQuoted(word);
  }
  return line;
}

std::vector<std::string> WithRedirections(const std::string& redirections,
                                          const std::vector<std::string>& argv) {
  std::vector<std::string> shell = {"/bin/sh", "-c", "exec \"$@\" " + redirections, "sh"};
  const std::vector<std::string> command = ForTarget(argv).argv;
  shell.insert(shell.end(), command.begin(), command.end());
  return shell;
}

std::vector<std::string> InheritedEnvironment() {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) entries.emplace_back(*entry);
  return entries;
}

std::vector<char*> ExecArray(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace callerscope
