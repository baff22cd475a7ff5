/*
 * Carries out the plan of each list, gives its writer a sink and brings the finished files into
 * place. Make runs once for each kind in the order of kListKinds, then EmptyInPlace, the writes
 * and Finish; FlushAfterFailure takes the place of Finish when the run fails. Several sinks may
 * lead to one output, which belongs to the first list that opened it.
 */
#include "app/list_files.h"

#include <utility>

#include "console/host_console.h"
#include "userbase/run_error.h"

namespace callerscope {

void ListFile::Write(std::string_view bytes) {
  if (HostStatus status = file_->Write(bytes); !status.ok()) {
    ThrowRunError(status, id_, ReportOp::kWrite, file_->path());
  }
}

// `settle_` holds a reference to the console, which must therefore outlive this object.
ListFiles::ListFiles(Host& host, Console& console)
    : host_(host),
      standard_output_(host.standard_output, "standard output"),
      settle_([&console] { console.Settle(); }) {
  SettleBeforeWaiting(standard_output_);
}

void ListFiles::SettleBeforeWaiting(OutputFile& file) {
  if (!file.is_regular_file()) file.SetBeforeHostWrite(settle_);
}

void ListFiles::Make(const Settings& settings, ListKind kind, std::span<const RunInput> inputs) {
  using Action = ListStep::Action;
  // PlanList returns before push_back changes `steps_`, so it sees just the earlier lists.
  steps_.push_back(PlanList(host_, settings, kind, inputs, steps_, /*dry=*/false));
  ListStep& step = steps_.back();
  switch (step.action) {
    case Action::kFail:
      ThrowRunError(step.failure, ReportFileOf(kind), ReportOp::kOpen, step.host_path);
    case Action::kStandardOutput:
    case Action::kShare:
      // The sink keeps a plain pointer. It stays valid as `outputs_` grows, because each
      // OutputFile is on the heap.
      sinks_[kind].emplace(&OutputOf(step), ReportFileOf(kind));
      return;
    case Action::kCreate:
    case Action::kReplace:
    case Action::kInPlace:
      break;
  }
  std::unique_ptr<WritableFile> file = std::move(step.output);
  if (step.action == Action::kInPlace && file->is_terminal()) {
    file = ShownAsTerminalText(std::move(file));  // `/dev/tty`
  }
  auto output = std::make_unique<OutputFile>(std::move(file), step.host_path);
  SettleBeforeWaiting(*output);
  // `new_file` points into the object that the output now owns. Null marks a list written in
  // place, and the later steps go by that.
  outputs_.push_back({kind, std::move(output), step.new_file});
  sinks_[kind].emplace(outputs_.back().file.get(), ReportFileOf(kind));
}

// `shared_with` names a list that owns an output, never another sharer.
OutputFile& ListFiles::OutputOf(const ListStep& step) {
  if (step.action == ListStep::Action::kShare && step.shared_with) {
    for (Output& output : outputs_) {
      if (output.owner == *step.shared_with) return *output.file;
    }
  }
  return standard_output_;
}

void ListFiles::Check(const HostStatus& status, const Output& output, ReportOp op) const {
  if (!status.ok()) ThrowRunError(status, ReportFileOf(output.owner), op, output.file->path());
}

void ListFiles::EmptyInPlace() {
  for (const Output& output : outputs_) {
    if (output.new_file == nullptr) Check(output.file->Empty(), output, ReportOp::kOpen);
  }
}

void ListFiles::Finish() {
  // Every output written out, in the order of the lines; a list written in place
  // is closed with it, the standard output stays open for the report.
  bool standard_output_done = false;
  for (ListKind kind : kListKinds) {
    // Indexed by kind, so all four lists must have been made, in order.
    const ListStep& step = steps_[static_cast<size_t>(kind)];
    if (step.action == ListStep::Action::kStandardOutput ||
        (step.action == ListStep::Action::kShare && !step.shared_with)) {
      // Flushed once; a failure is laid to the first list that uses it.
      if (standard_output_done) continue;
      standard_output_done = true;
      if (HostStatus status = standard_output_.Flush(); !status.ok()) {
        ThrowRunError(status, ReportFileOf(kind), ReportOp::kClose, standard_output_.path());
      }
      continue;
    }
    for (const Output& output : outputs_) {
      if (output.owner != kind) continue;
      Check(output.new_file != nullptr ? output.file->Flush() : output.file->Close(), output,
            ReportOp::kClose);
    }
  }
  // All new files are synced before the first is published, so a device error here leaves every
  // old list in place.
  for (const Output& output : outputs_) {
    if (output.new_file != nullptr) Check(output.new_file->Sync(), output, ReportOp::kClose);
  }
  for (const Output& output : outputs_) {
    if (output.new_file != nullptr) Check(output.new_file->Publish(), output, ReportOp::kClose);
  }
  // Lists written in place were closed above and pass through Close again.
  for (const Output& output : outputs_) Check(output.file->Close(), output, ReportOp::kClose);
}

void ListFiles::FlushAfterFailure() noexcept {
  // Statuses are dropped: the failure that ended the run is the one to report.
  for (const Output& output : outputs_) {
    if (output.new_file == nullptr) output.file->FlushQuietly();
  }
  standard_output_.FlushQuietly();
}

}  // namespace callerscope
