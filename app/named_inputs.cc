/*
 * Tells whether the standard error is a file the run reads. A NamedInputs is filled from the
 * config search when there are no settings, or else from the settings. SettleStandardError hands
 * it to InputOfStandardError, which compares file identities rather than paths, and then discards
 * or releases the text held so far.
 */
#include "app/named_inputs.h"

#include <memory>

#include "platform/paths.h"
#include "platform/user_break.h"
#include "userbase/user_files.h"

namespace callerscope {
namespace {

// The regular file that `path` leads to, by the identity of the handle it opens
// as; nullopt when there is none or it cannot be opened.
std::optional<FileIdentity> FileAt(const Host& host, const std::string& path) {
  Resolution resolution;
  HostStatus status = host.paths.Resolve(path, &resolution);
  if (status.interrupted) ThrowUserBreak();
  // Anything but a regular file, such as a FIFO or a directory, ends here without being opened.
  if (!status.ok() || resolution.entry.kind != EntryKind::kRegular) return std::nullopt;
  std::unique_ptr<ReadableFile> file;
  status = resolution.directory->OpenForReading(resolution.name, &file);
  if (status.interrupted) ThrowUserBreak();
  if (!status.ok()) return std::nullopt;
  const FileIdentity identity = file->identity();
  (void)file->Close();
  return identity;
}

}  // namespace

NamedInputs InputsOfTheSearch(const Host& host, const ConfigSearch& search) {
  // The search tries these in order and stops at the one it found.
  std::vector<std::string> candidates =
      ConfigCandidates(host.path_variable.value_or(""), host.paths.list_separator(),
                       host.paths.dir_separator(), kConfigFileName);
  // Candidates after the one found are cut off: with two places passed over and a path found,
  // looked_at is 3 and the first three stay.
  const size_t looked_at = search.passed_over.size() + (search.path.empty() ? 0 : 1);
  if (candidates.size() > looked_at) candidates.resize(looked_at);
  NamedInputs inputs;
  for (std::string& candidate : candidates) {
    // A candidate is its place's path with the file's name appended.
    inputs.user_file_places.push_back(
        candidate.substr(0, candidate.size() - kConfigFileName.size()));
    // Moved last, because the prefix above is copied out of the same string.
    inputs.config_paths.push_back(std::move(candidate));
  }
  return inputs;
}

NamedInputs InputsOfTheSettings(const ReadableFile& config_file, const Settings& settings) {
  // config_paths stays empty, since the open file's identity already covers clsc.cfg, even if its
  // name now leads elsewhere.
  return NamedInputs{config_file.identity(), {}, {settings.SystemPath}};
}

std::optional<std::string_view> InputOfStandardError(const Host& host, const NamedInputs& inputs) {
  const StandardError& standard_error = host.standard_error;
  if (!standard_error.is_file()) return std::nullopt;
  auto is_it = [&standard_error](const std::optional<FileIdentity>& file) {
    return file && standard_error.IsFile(*file);
  };
  if (is_it(inputs.config_file)) return kConfigFileName;
  for (const std::string& path : inputs.config_paths) {
    if (is_it(FileAt(host, path))) return kConfigFileName;
  }
  for (const std::string& place : inputs.user_file_places) {
    if (is_it(FileAt(host, place + std::string(kUsersFileName)))) return kUsersReportName;
    if (is_it(FileAt(host, place + std::string(kUsersPbFileName)))) return kUsersPbReportName;
  }
  return std::nullopt;
}

std::optional<std::string_view> SettleStandardError(Host& host, const NamedInputs& inputs) {
  // A user break thrown here leaves the text held, and the handler in Run then discards it.
  const std::optional<std::string_view> input = InputOfStandardError(host, inputs);
  if (input) {
    host.standard_error.Discard();
  } else {
    host.standard_error.Release();
  }
  return input;
}

}  // namespace callerscope
