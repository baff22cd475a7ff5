#include "app/run_driver.h"

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/config_file.h"
#include "app/diagnostics.h"
#include "app/run_files.h"
#include "console/console_stream.h"
#include "console/host_console.h"
#include "console/screens.h"
#include "lists/list_frame.h"
#include "lists/list_kind.h"
#include "lists/list_sink.h"
#include "lists/totals.h"
#include "lists/user_card.h"
#include "lists/user_line.h"
#include "platform/files.h"
#include "userbase/dates.h"
#include "userbase/list_order.h"
#include "userbase/records.h"
#include "userbase/user_files.h"

namespace callerscope {
namespace {

constexpr std::string_view kConfigMissing = "\xFE Configuration file missing. Aborting ...";
constexpr std::string_view kUsersMissing = "\xFE USERS.BBS not found. Exiting";
constexpr std::string_view kUsersPbMissing = "\xFE USERSPB.BBS not found. Exiting";
constexpr int kExitNoConfig = 1;
constexpr int kExitNoUserFile = 2;

// One list as the writers see it: its writes go to an output that it may share
// with other lists (two lines naming one file, or the standard output), and a
// failure is reported with this list's name.
class ListFile : public ListSink {
 public:
  ListFile(OutputFile* file, FileId id) : file_(file), id_(id) {}
  void Write(std::string_view bytes) override { file_->Write(bytes, id_); }
  void Close() { file_->Close(id_); }

 private:
  OutputFile* file_;
  FileId id_;
};

// The four lists of the run and the outputs they write to.
class ListFiles {
 public:
  // Before a list's bytes go to the host, where a write may block, the console
  // is brought up to date.
  ListFiles(WritableFile& standard_output, Console& console)
      : standard_output_(standard_output, "standard output"),
        settle_([&console] { console.Settle(); }) {
    standard_output_.SetBeforeHostWrite(settle_);
  }

  ListFile& operator[](ListKind kind) { return *lists_[kind]; }
  OutputFile& standard_output() { return standard_output_; }

  // The output an earlier list opened on the file `identity` names, if any.
  OutputFile* Opened(FileIdentity identity) {
    for (const auto& file : created_) {
      if (file->identity() == identity) return file.get();
    }
    return nullptr;
  }
  OutputFile* Add(std::unique_ptr<OutputFile> file) {
    file->SetBeforeHostWrite(settle_);
    created_.push_back(std::move(file));
    return created_.back().get();
  }
  void Set(ListKind kind, OutputFile* file) { lists_[kind].emplace(file, FileIdOf(kind)); }

  // After a failure: what the lists were given stays in them, so that the sysop
  // sees how far the run came.
  void FlushAfterFailure() noexcept {
    for (const auto& file : created_) file->FlushQuietly();
    standard_output_.FlushQuietly();
  }

 private:
  OutputFile standard_output_;
  std::function<void()> settle_;
  std::vector<std::unique_ptr<OutputFile>> created_;
  PerList<std::optional<ListFile>> lists_;
};

// A list must never replace a file of the user base or the configuration in use.
// Before any list is created, each list path that names an existing file is
// identified from a handle of its own (opened neither for reading nor for writing),
// so that a path naming an input by any spelling is refused without the input ever
// being opened for writing.
void RefuseListsOverInputs(Host& host, const Settings& settings, std::span<const RunInput> inputs) {
  for (ListKind kind : kListKinds) {
    const std::string& path = ListPath(settings, kind);
    if (path.empty()) continue;
    std::string host_path;
    std::optional<FileIdentity> target;
    if (HostStatus status = IdentifyListTarget(host, path, inputs, &host_path, &target);
        !status.ok()) {
      ThrowRunError(status, FileIdOf(kind), FileOp::kOpen, host_path);
    }
  }
}

// Creates the four lists in order. An empty path is the standard output. Each file
// is opened without being emptied and identified by its open handle: a file that
// an earlier list opened is shared with it, a file of the run's input is refused
// (it may have been put there since the check), and only then is it emptied. A
// later list thus finds a file that an earlier one has just created.
void CreateLists(Host& host, const Settings& settings, std::span<const RunInput> inputs,
                 ListFiles& lists) {
  for (ListKind kind : kListKinds) {
    const std::string& path = ListPath(settings, kind);
    const FileId id = FileIdOf(kind);
    if (path.empty()) {
      lists.Set(kind, &lists.standard_output());
      continue;
    }
    std::string host_path;
    if (HostStatus status = host.paths.Resolve(path, &host_path); !status.ok()) {
      ThrowRunError(status, id, FileOp::kOpen, host_path);
    }
    std::unique_ptr<WritableFile> file;
    if (HostStatus status = host.files.OpenForWriting(host_path, &file); !status.ok()) {
      ThrowRunError(status, id, FileOp::kOpen, host_path);
    }
    const FileIdentity identity = file->identity();
    if (HostStatus status = RefusalOf(inputs, identity); !status.ok()) {
      ThrowRunError(status, id, FileOp::kOpen, host_path);
    }
    if (OutputFile* shared = lists.Opened(identity)) {
      lists.Set(kind, shared);  // the handle just opened closes unused
      continue;
    }
    if (HostStatus status = file->Truncate(); !status.ok()) {
      ThrowRunError(status, id, FileOp::kOpen, host_path);
    }
    if (file->is_terminal()) file = ShownAsTerminalText(std::move(file));  // `/dev/tty`
    lists.Set(kind, lists.Add(std::make_unique<OutputFile>(std::move(file), host_path)));
  }
}

// A card of AllCards, with the user's Name shown on the console after its line 5.
// Lines 1 to 5 reach the list first: the console may end the run there (a user
// break while the screen is held).
void WriteCardAndEcho(ListSink& out, const UserCard& card, Console& console) {
  out.Write(card.head());
  console.WriteLine(card.name());
  out.Write(card.tail());
}

// The diagnostic line, after whatever the console still holds. It is the run's
// last word; a standard error that fails takes nothing else with it.
void WriteDiagnostic(Host& host, Console& console, std::string_view line) {
  console.ShowHeld();
  std::string text(line);
  text += kHostLineEnd;
  WriteConsoleText(host.standard_error, text);
}

int RunSteps(Host& host, Console& console, ListFiles& lists, RunContext& context) {
  ShowBanner(console);

  const ConfigSearch config = FindConfigFile(host);
  if (config.path.empty()) {
    console.WriteLine(kConfigMissing);
    WriteDiagnostic(host, console, NoConfigDiagnostic(config));
    return kExitNoConfig;
  }
  context.config_path = config.host_path;
  FileIdentity config_identity;
  context.settings = ReadSettings(host, config.host_path, &config_identity);
  const Settings& settings = *context.settings;

  struct UserFile {
    std::string_view file_name, name, message;
  };
  for (const UserFile& user_file : {UserFile{"users.bbs", "USERS.BBS", kUsersMissing},
                                    UserFile{"userspb.bbs", "USERSPB.BBS", kUsersPbMissing}}) {
    std::string why;
    if (!FileExists(host, settings.SystemPath + std::string(user_file.file_name), &why)) {
      console.WriteLine(user_file.message);
      WriteDiagnostic(host, console, UserFileMissingDiagnostic(user_file.name, why, context));
      return kExitNoUserFile;
    }
  }

  ShowPanel(console);
  UserFiles user_files = OpenUserFiles(host.files, host.paths, settings.SystemPath);
  const std::vector<uint32_t> list_order = BuildListOrder(user_files, settings.SortMode);

  const RunInput inputs[] = {{user_files.users().identity(), "USERS.BBS"},
                             {user_files.userspb().identity(), "USERSPB.BBS"},
                             {config_identity, "the clsc.cfg in use"}};
  ShowWorking(console);
  RefuseListsOverInputs(host, settings, inputs);
  CreateLists(host, settings, inputs, lists);

  const Today today = CaptureToday(host.clock);
  const Text today_text = TodayText(today.day, today.month, today.year, settings.DateFormat);
  const Text now_text = NowText(today.hour, today.minute);
  for (ListKind kind : kListKinds) {
    WriteHeaderBlock(lists[kind], settings.SysopName, settings.BbsName, today_text, now_text,
                     /*column_header=*/IsLineList(kind));
  }

  Totals totals;
  UserCard card;  // composed once for AllCards and NewCards
  UserLine line;  // and for AllLines and NewLines
  PairReader reader(user_files, list_order);
  for (uint32_t position = 1; position <= list_order.size(); ++position) {
    reader.Read(position);
    const UsersRecord& user = reader.users();
    const UsersPbRecord& userspb = reader.userspb();
    AddToTotals(totals, user, userspb, settings.SysopName);
    ComposeUserCard(card, user, userspb, position, settings.DateFormat);
    WriteCardAndEcho(lists[ListKind::kAllCards], card, console);
    const bool is_new = IsNewUser(user, today, settings.NewUserDays);
    if (is_new) WriteUserCard(lists[ListKind::kNewCards], card);
    ComposeUserLine(line, user, settings.DateFormat);
    lists[ListKind::kAllLines].Write(line.bytes());
    if (is_new) lists[ListKind::kNewLines].Write(line.bytes());
  }

  ConvertTotals(totals);
  WriteStatistics(lists[ListKind::kAllCards], lists[ListKind::kNewCards],
                  lists[ListKind::kAllLines], lists[ListKind::kNewLines], user_files.UserCount(),
                  totals);
  for (ListKind kind : kListKinds) WriteFooterBlock(lists[kind], kind);

  for (ListKind kind : kListKinds) lists[kind].Close();
  CloseUserFiles(user_files);

  ShowFinal(console);
  return 0;
}

}  // namespace

int Run(Host& host, Console& console) {
  ListFiles lists(host.standard_output, console);
  RunContext context;
  try {
    return RunSteps(host, console, lists, context);
  } catch (const UserBreak&) {
    // Also when a file operation saw the break. The lists are left as they are:
    // a flush could block again where the break ended a blocked write.
    console.ShowBreak();
    return kExitUserBreak;
  } catch (const RunError& error) {
    // A break that ends a write blocked here ends the run as a break: nothing
    // more is written, nothing reported.
    lists.FlushAfterFailure();
    if (console.ShowPendingBreak()) return kExitUserBreak;
    console.ShowHeld();  // the screen first, then the report below it
    lists.standard_output().WriteQuietly(ReportText(error) + std::string(kHostLineEnd));
    if (console.ShowPendingBreak()) return kExitUserBreak;
    WriteDiagnostic(host, console, RunErrorDiagnostic(error, context));
    return console.ShowPendingBreak() ? kExitUserBreak : error.number;
  }
}

}  // namespace callerscope
