// The four lists of a run, from their plan to the disk: each planned and made in
// its turn (app/list_plan.h), the lists written in place emptied once every list
// is planned, every list written through its output, and at the end every output
// written out, the new files flushed to the device and then each published over
// its name in the order of the lines. Until then no list file has changed but
// those written in place; a run that ends before leaves every other as it was.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "app/config_file.h"
#include "app/list_plan.h"
#include "console/console.h"
#include "lists/list_kind.h"
#include "lists/list_sink.h"
#include "platform/host.h"
#include "platform/output_file.h"

namespace callerscope {

// One list as the writers see it: its writes go to an output that it may share
// with other lists (two lines naming one file, or the standard output), and a
// failure is reported with this list's name.
class ListFile final : public ListSink {
 public:
  ListFile(OutputFile* file, ReportFile id) : file_(file), id_(id) {}
  void Write(std::string_view bytes) override;

 private:
  OutputFile* file_;
  ReportFile id_;
};

class ListFiles {
 public:
  // Before a list's bytes go to an output that may keep the write waiting (a
  // FIFO, a pipe, a terminal), the console is brought up to date: the names on
  // the screen are those written so far while the run waits. A regular file's
  // write goes on at once; the console's own pacing keeps the screen within one
  // update time of the run there.
  ListFiles(Host& host, Console& console);
  ListFiles(const ListFiles&) = delete;
  ListFiles& operator=(const ListFiles&) = delete;

  // Plans and makes the list `kind`, after the ones before it. Throws the
  // list's RunError (at its 0001) when it cannot be made.
  void Make(const Settings& settings, ListKind kind, std::span<const RunInput> inputs);
  // Every list made: those written in place are emptied now. Throws at (list, 0001).
  void EmptyInPlace();

  ListFile& operator[](ListKind kind) { return *sinks_[kind]; }
  OutputFile& standard_output() { return standard_output_; }

  // After the last write: every output written out (a list written in place
  // closed), then every new file flushed to the device, then each published in
  // the order of the lines. Throws at (list, 0005): before publication nothing
  // is replaced; inside it, the lists published before the one that failed stay.
  void Finish();

  // After a failure: what the lists written in place and the standard output
  // were given stays in them, so that the sysop sees how far the run came. The
  // new files are dropped unpublished when this object goes.
  void FlushAfterFailure() noexcept;

 private:
  struct Output {
    ListKind owner;  // the first list written to it, as a failure names it
    std::unique_ptr<OutputFile> file;
    NewFile* new_file = nullptr;
  };
  void SettleBeforeWaiting(OutputFile& file);
  OutputFile& OutputOf(const ListStep& step);
  void Check(const HostStatus& status, const Output& output, ReportOp op) const;

  Host& host_;
  OutputFile standard_output_;
  std::function<void()> settle_;
  std::vector<ListStep> steps_;
  std::vector<Output> outputs_;  // in the order of the lines
  PerList<std::optional<ListFile>> sinks_;
};

}  // namespace callerscope
