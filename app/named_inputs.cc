#include "app/named_inputs.h"

#include "app/config_file.h"
#include "platform/paths.h"
#include "platform/user_break.h"
#include "userbase/user_files.h"

namespace callerscope {
namespace {

// The identity of the file at the host path `host_path`; nullopt when there is none
// or it cannot be looked up.
std::optional<FileIdentity> IdentityAt(const Host& host, const std::string& host_path) {
  std::optional<FileIdentity> identity;
  const HostStatus status = host.files.Identify(host_path, &identity);
  if (status.interrupted) ThrowUserBreak();
  return status.ok() ? identity : std::nullopt;
}

// The identity of the user file `file_name` at `system_path`, resolved as the run
// resolves it.
std::optional<FileIdentity> UserFileAt(const Host& host, const std::string& system_path,
                                       std::string_view file_name) {
  std::string host_path;
  const HostStatus status = host.paths.Resolve(system_path + std::string(file_name), &host_path);
  if (status.interrupted) ThrowUserBreak();
  if (!status.ok()) return std::nullopt;
  return IdentityAt(host, host_path);
}

}  // namespace

std::optional<std::string_view> InputOfStandardError(const Host& host, const NamedInputs& inputs) {
  const StandardError& standard_error = host.standard_error;
  if (!standard_error.is_file()) return std::nullopt;
  auto is_it = [&standard_error](const std::optional<FileIdentity>& file) {
    return file && standard_error.IsFile(*file);
  };
  if (is_it(inputs.config_file)) return kConfigFileName;
  for (const std::string& path : inputs.config_paths) {
    if (is_it(IdentityAt(host, path))) return kConfigFileName;
  }
  if (inputs.system_path) {
    if (is_it(UserFileAt(host, *inputs.system_path, kUsersFileName))) return kUsersReportName;
    if (is_it(UserFileAt(host, *inputs.system_path, kUsersPbFileName))) return kUsersPbReportName;
  }
  return std::nullopt;
}

std::optional<std::string_view> SettleStandardError(Host& host, const NamedInputs& inputs) {
  const std::optional<std::string_view> input = InputOfStandardError(host, inputs);
  if (input) {
    host.standard_error.Discard();
  } else {
    host.standard_error.Release();
  }
  return input;
}

}  // namespace callerscope
