/*
 * Both functions build a Host over the caller's in-memory files, then pass it to Run or to
 * CheckConfiguration. The path rules, clock and streams are locals that last until that call
 * returns, so nothing may keep a reference to them afterwards.
 */
#include "testing/memory_run.h"

#include <memory>
#include <utility>

#include "app/check.h"
#include "app/run_driver.h"
#include "platform/host.h"
#include "platform/paths.h"
#include "testing/fixed_clock.h"

namespace callerscope {

int RunInMemory(MemoryFileSystem& files, Console& console, std::optional<std::string> path_variable,
                LocalTime now, WritableFile* standard_output, StandardError* standard_error) {
  const PosixPathRules paths(files);
  const FixedClock clock(now);
  // Both in-memory streams are opened even when the caller passes replacements; each is chosen
  // separately below, so replacing one leaves the other in memory.
  std::unique_ptr<WritableFile> memory_output = files.StandardOutput();
  std::unique_ptr<WritableFile> error_stream = files.StandardError();
  StandardError memory_error(*error_stream);
  Host host{files,
            paths,
            clock,
            std::move(path_variable),
            standard_output != nullptr ? *standard_output : *memory_output,
            standard_error != nullptr ? *standard_error : memory_error};
  return Run(host, console);
}

int CheckInMemory(MemoryFileSystem& files, std::string* report,
                  std::optional<std::string> path_variable) {
  const PosixPathRules paths(files);
  // The default time of RunInMemory, so a check and a default run share one moment.
  const FixedClock clock(kRunNow);
  std::unique_ptr<WritableFile> standard_output = files.StandardOutput();
  std::unique_ptr<WritableFile> error_stream = files.StandardError();
  StandardError standard_error(*error_stream);
  Host host{files, paths, clock, std::move(path_variable), *standard_output, standard_error};
  return CheckConfiguration(host, report);
}

}  // namespace callerscope
