#include "app/list_plan.h"

#include <memory>
#include <utility>

#include "platform/paths.h"
#include "platform/user_break.h"

namespace callerscope {

ReportFile ReportFileOf(ListKind kind) {
  switch (kind) {
    case ListKind::kAllCards:
      return ReportFile::kAllCards;
    case ListKind::kNewCards:
      return ReportFile::kNewCards;
    case ListKind::kAllLines:
      return ReportFile::kAllLines;
    case ListKind::kNewLines:
      break;
  }
  return ReportFile::kNewLines;
}

std::optional<ListKind> ListKindOf(ReportFile file) {
  for (ListKind kind : kListKinds) {
    if (ReportFileOf(kind) == file) return kind;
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
  if (HostStatus status = host.files.Identify(entry.directory, &directory); !status.ok()) {
    if (status.interrupted) ThrowUserBreak();  // a break is no unknown directory
    directory.reset();
  }
  return RunInput{name, file, directory, std::move(entry.name)};
}

HostStatus LocateList(const Host& host, std::string_view path, ListTarget* target) {
  *target = ListTarget{};
  HostStatus status = host.paths.Resolve(path, &target->host_path);
  if (!status.ok()) return status;
  HostEntry entry = host.paths.Entry(target->host_path);
  target->entry_name = std::move(entry.name);
  status = host.files.Identify(entry.directory, &target->directory);
  if (!status.ok()) return status;
  return host.files.Identify(target->host_path, &target->file);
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

std::optional<FileIdentity> StandardOutputFile(const Host& host) {
  const FileIdentity identity = host.standard_output.identity();
  if (identity == FileIdentity{}) return std::nullopt;
  return identity;
}

std::optional<RunError> RefuseListsOverInputs(const Host& host, const Settings& settings,
                                              std::span<const RunInput> inputs) {
  for (ListKind kind : kListKinds) {
    const std::string& path = ListPath(settings, kind);
    HostStatus refusal;
    ListTarget target;
    if (path.empty()) {
      refusal = RefusalOf(inputs, StandardOutputFile(host));
    } else if (HostStatus located = LocateList(host, path, &target); located.ok()) {
      refusal = RefusalOf(inputs, target.file, &target);
    } else if (located.interrupted) {
      ThrowUserBreak();  // the break ends the run here, not at a later list
    }
    if (!refusal.ok()) {
      return RunError(refusal.error, ReportFileOf(kind), ReportOp::kOpen, target.host_path,
                      refusal.reason);
    }
  }
  return std::nullopt;
}

ListStep PlanList(const Host& host, const Settings& settings, ListKind kind,
                  std::span<const RunInput> inputs, const EarlierLists& earlier, bool dry) {
  using Action = ListStep::Action;
  ListStep step;
  step.kind = kind;
  const std::string& path = ListPath(settings, kind);
  if (path.empty()) {
    step.action = Action::kStandardOutput;
    return step;
  }
  auto fail = [&step](HostStatus status) {
    step.action = Action::kFail;
    step.failure = std::move(status);
    return step;
  };
  // Compared with the inputs once more: the board may have renamed a file over
  // one since the guard looked.
  if (HostStatus status = LocateList(host, path, &step.target); !status.ok()) return fail(status);
  if (HostStatus status = RefusalOf(inputs, step.target.file, &step.target); !status.ok()) {
    return fail(status);
  }
  if ((step.shared_with = earlier.Writing(step.target))) {
    step.action = Action::kShare;
    return step;
  }
  if (step.target.file && step.target.file == StandardOutputFile(host)) {
    step.action = Action::kShare;
    return step;
  }
  if (dry) {
    if (HostStatus status = host.files.TestWritable(step.target.host_path); !status.ok()) {
      return fail(status);
    }
  }
  step.action = step.target.file ? Action::kReplace : Action::kCreate;
  return step;
}

}  // namespace callerscope
