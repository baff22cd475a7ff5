// Callerscope: writes the four user lists of a BBS from its user base.
#include <cstdlib>
#include <optional>
#include <string>

#include "app/run_driver.h"
#include "console/host_console.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/host.h"

int main() {
  callerscope::FileSystem files;
  callerscope::SystemClock clock;
  callerscope::OutputFile standard_output(/*fd=*/1, /*owned=*/false, {});
  std::optional<std::string> path;
  if (const char* value = std::getenv("PATH")) path = value;

  std::unique_ptr<callerscope::Console> console = callerscope::OpenHostConsole();
  callerscope::Host host{files, clock, path, standard_output};
  return callerscope::Run(host, *console);
}
