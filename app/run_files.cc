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

RunInput InputAt(const Host& host, std::string_view name, FileIdentity file,
                 std::string_view host_path) {
  HostEntry entry = host.paths.Entry(host_path);
  std::optional<FileIdentity> directory;
  if (!host.files.Identify(entry.directory, &directory).ok()) directory.reset();
  return RunInput{name, file, directory, std::move(entry.name)};
}

HostStatus LocateList(const Host& host, std::string_view path, ListTarget* target) {
  *target = ListTarget{};
  HostStatus status = host.paths.Resolve(path, &target->host_path);
  if (!status.ok()) return status;
  HostEntry entry = host.paths.Entry(target->host_path);
  target->entry_name = std::move(entry.name);
  return host.files.Identify(entry.directory, &target->directory);
}

HostStatus RefusalOf(std::span<const RunInput> inputs, const std::optional<FileIdentity>& file,
                     const ListTarget* target) {
  for (const RunInput& input : inputs) {
    const bool same_file = file && *file == input.file;
    const bool same_entry = target != nullptr && target->directory && input.directory &&
                            *target->directory == *input.directory &&
                            EqualIgnoringAsciiCase(target->entry_name, input.entry_name);
    if (same_file || same_entry) {
      return {kErrorAccess, "it is " + std::string(input.name) + ", which the run reads"};
    }
  }
  return {};
}

bool FileExists(Host& host, std::string_view path, std::string* why) {
  std::string host_path;
  HostStatus status = host.paths.Resolve(path, &host_path);
  std::unique_ptr<ReadableFile> file;
  if (status.ok()) status = host.files.OpenForReading(host_path, &file);
  if (!status.ok()) {
    *why = host_path + ": " + status.reason;
    return false;
  }
  (void)file->Close();
  return true;
}

}  // namespace callerscope
