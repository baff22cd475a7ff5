// Callerscope: writes the four user lists of a BBS from its user base.
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "app/check.h"
#include "app/run_driver.h"
#include "app/usage.h"
#include "console/host_console.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/host.h"
#include "platform/paths.h"
#include "platform/standard_error.h"
#include "platform/terminal.h"

int main(int argc, char** argv) {
  callerscope::OpenClosedStandardStreams();
  // One standard error for everything the program says there: console text, the
  // diagnostic line, the usage text.
  const std::unique_ptr<callerscope::WritableFile> error_stream =
      callerscope::NewHostStandardError();
  callerscope::StandardError standard_error(*error_stream);
  const callerscope::Invocation invocation = callerscope::ParseArguments(argc, argv);
  if (invocation.action == callerscope::Action::kUsageError) {
    standard_error.Write(callerscope::WithHostLineEnds(callerscope::UsageErrorText(invocation)));
    return callerscope::kUsageExitCode;
  }
  // Output that cannot be written ends with 101, also into a pipe whose reader has gone.
  callerscope::IgnoreBrokenPipe();
  // What the program writes to standard output itself is UTF-8 already; the
  // lists' code page 437 bytes are shown as glyphs on a terminal.
  const std::unique_ptr<callerscope::WritableFile> own_output =
      callerscope::NewHostStandardOutput();
  std::unique_ptr<callerscope::WritableFile> shown_output;
  if (callerscope::StandardOutputIsTerminal()) {
    shown_output = callerscope::ShownAsTerminalText(callerscope::NewHostStandardOutput());
  }
  callerscope::WritableFile& standard_output = shown_output ? *shown_output : *own_output;
  if (std::string_view info = callerscope::InfoRequested(invocation); !info.empty()) {
    return callerscope::WriteRequestedText(invocation.action, info, *own_output, standard_error);
  }

  const std::unique_ptr<callerscope::FileSystem> files = callerscope::NewHostFileSystem();
  const std::unique_ptr<callerscope::PathRules> paths = callerscope::NewHostPathRules(*files);
  callerscope::SystemClock clock;
  std::optional<std::string> path;
  if (const char* value = std::getenv("PATH")) path = value;
  callerscope::Host host{*files, *paths, clock, path, standard_output, standard_error};

  if (invocation.action == callerscope::Action::kCheck) {
    std::string report;
    callerscope::HostStatus output_refused;
    const int exit_code = callerscope::CheckConfiguration(host, &report, &output_refused);
    if (!output_refused.ok()) {
      // Never into the user base: the report is a write that cannot be made.
      callerscope::WriteRefusedText(invocation.action, output_refused, standard_error);
      return callerscope::kErrorWrite;
    }
    const int written =
        callerscope::WriteRequestedText(invocation.action, report, *own_output, standard_error);
    return written != 0 ? written : exit_code;
  }
  std::unique_ptr<callerscope::Console> console =
      invocation.quiet ? callerscope::OpenQuietConsole()
                       : callerscope::OpenHostConsole(standard_error);
  return callerscope::Run(host, *console);
}
