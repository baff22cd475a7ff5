#include "app/named_inputs.h"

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

// The identity of the user file `file_name` at `place`, resolved as the run
// resolves it.
std::optional<FileIdentity> UserFileAt(const Host& host, const std::string& place,
                                       std::string_view file_name) {
  std::string host_path;
  const HostStatus status = host.paths.Resolve(place + std::string(file_name), &host_path);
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
  for (const std::string& place : inputs.user_file_places) {
    if (is_it(UserFileAt(host, place, kUsersFileName))) return kUsersReportName;
    if (is_it(UserFileAt(host, place, kUsersPbFileName))) return kUsersPbReportName;
  }
  return std::nullopt;
}

NamedInputs InputsOfTheSearch(const Host& host, const ConfigSearch& search) {
  std::vector<std::string> places;
  for (const ConfigSearch::Place& place : search.passed_over) places.push_back(place.path);
  if (!search.host_path.empty()) places.push_back(search.host_path);
  NamedInputs inputs;
  for (std::string& place : places) {
    std::string directory = host.paths.Entry(place).directory;
    if (directory.empty() || directory.back() != host.paths.dir_separator()) {
      directory += host.paths.dir_separator();
    }
    inputs.user_file_places.push_back(std::move(directory));
    inputs.config_paths.push_back(std::move(place));
  }
  return inputs;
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
