/*
 * Ties each of the four lists to its file id, path setting and report label, and turns configured
 * paths into host files. The switches let the last list break out to the final return, so a kind
 * without a case of its own is treated as NewLines. The functions that touch the host chain their
 * steps on one HostStatus: a step runs only while the earlier ones succeeded, so the first error
 * is the one reported.
 */
#include "app/run_files.h"

#include <memory>

namespace callerscope {

FileId FileIdOf(ListKind kind) {
  switch (kind) {
    case ListKind::kAllCards:
      return FileId::kAllCards;
    case ListKind::kNewCards:
      return FileId::kNewCards;
    case ListKind::kAllLines:
      return FileId::kAllLines;
    case ListKind::kNewLines:
      break;
  }
  return FileId::kNewLines;
}

// Searches FileIdOf in reverse, so the pairing of lists and file ids is written down only once.
std::optional<ListKind> ListKindOf(FileId file) {
  for (ListKind kind : kListKinds) {
    if (FileIdOf(kind) == file) return kind;
  }
  return std::nullopt;
}

const std::string& ListPath(const Settings& settings, ListKind kind) {
  switch (kind) {
    case ListKind::kAllCards:
      return settings.AllCardsFile;
    case ListKind::kNewCards:
      return settings.NewCardsFile;
    case ListKind::kAllLines:
      return settings.AllLinesFile;
    case ListKind::kNewLines:
      break;
  }
  return settings.NewLinesFile;
}

std::string_view ListName(ListKind kind) {
  switch (kind) {
    case ListKind::kAllCards:
      return "AllCards";
    case ListKind::kNewCards:
      return "NewCards";
    case ListKind::kAllLines:
      return "AllLines";
    case ListKind::kNewLines:
      break;
  }
  return "NewLines";
}

int ConfigLineOf(ListKind kind) { return 6 + static_cast<int>(kind); }

HostStatus RefusalOf(std::span<const RunInput> inputs, const FileIdentity& identity) {
  for (const RunInput& input : inputs) {
    if (input.identity == identity) {
      return {kErrorAccess, "it is " + std::string(input.name) + ", which the run reads"};
    }
  }
  return {};
}

HostStatus IdentifyListTarget(const Host& host, std::string_view path,
                              std::span<const RunInput> inputs, std::string* host_path,
                              std::optional<FileIdentity>* identity) {
  // Cleared before the lookup, so a failed Resolve cannot leave an identity from an earlier call.
  identity->reset();
  HostStatus status = host.paths.Resolve(path, host_path);
  if (status.ok()) status = host.files.Identify(*host_path, identity);
  // With no file at the path there is no identity to compare, and the target is accepted as a new
  // file.
  if (status.ok() && *identity) status = RefusalOf(inputs, **identity);
  return status;
}

bool FileExists(Host& host, std::string_view path, std::string* why) {
  std::string host_path;
  HostStatus status = host.paths.Resolve(path, &host_path);
  std::unique_ptr<ReadableFile> file;
  if (status.ok()) status = host.files.OpenForReading(host_path, &file);
  // Must come before the general failure test, which would turn the break into a false result.
  if (status.error == kExitUserBreak) ThrowUserBreak();  // not a missing file
  if (!status.ok()) {
    *why = host_path + ": " + status.reason;
    return false;
  }
  (void)file->Close();
  return true;
}

}  // namespace callerscope
