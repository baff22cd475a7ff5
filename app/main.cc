// Callerscope: writes the four user lists of a BBS from its user base.
#include <cstdlib>
#include <optional>
#include <string>

#include "app/run_driver.h"
#include "app/usage.h"
#include "console/host_console.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/host.h"
#include "platform/terminal.h"

int main(int argc, char** argv) {
  const callerscope::Invocation invocation = callerscope::ParseArguments(argc, argv);
  if (invocation.action == callerscope::Action::kUsageError) {
    callerscope::WriteStandardError(callerscope::UsageErrorText(invocation.unknown));
    return callerscope::kUsageExitCode;
  }
  callerscope::OutputFile standard_output(/*fd=*/1, /*owned=*/false, {});
  if (std::string_view info = callerscope::InfoRequested(invocation); !info.empty()) {
    try {
      standard_output.Write(info, callerscope::FileId::kNone);
      standard_output.Flush(callerscope::FileId::kNone);
    } catch (const callerscope::RunError& error) {
      return error.number;
    }
    return 0;
  }

  callerscope::FileSystem files;
  callerscope::SystemClock clock;
  std::optional<std::string> path;
  if (const char* value = std::getenv("PATH")) path = value;

  std::unique_ptr<callerscope::Console> console =
      invocation.quiet ? callerscope::OpenQuietConsole() : callerscope::OpenHostConsole();
  callerscope::Host host{files, clock, path, standard_output};
  return callerscope::Run(host, *console);
}
