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

  // The output already open on the file `identity` names, if any: a list an
  // earlier line created, or the standard output when it is that file.
  OutputFile* Opened(const std::optional<FileIdentity>& identity) {
    if (!identity) return nullptr;
    for (const auto& file : created_) {
      if (file->identity() == *identity) return file.get();
    }
    if (standard_output_.identity() == *identity) return &standard_output_;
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

// The standard output's file, when it is a regular file that a list could
// overwrite or share (a terminal, a pipe or the null device is neither).
std::optional<FileIdentity> StandardOutputFile(const Host& host) {
  const FileIdentity identity = host.standard_output.identity();
  if (identity == FileIdentity{}) return std::nullopt;
  return identity;
}

// A list must never replace a file of the user base or the configuration in use.
// Before any list is created, every list line is compared with the inputs by the
// entry it names and by the file there now (identified from a handle opened
// neither for reading nor for writing); a list on the standard output, by that
// file. The check only refuses: a line whose lookup fails is passed over, and its
// failure is the creation's, in its turn.
void RefuseListsOverInputs(Host& host, const Settings& settings, std::span<const RunInput> inputs) {
  for (ListKind kind : kListKinds) {
    const std::string& path = ListPath(settings, kind);
    HostStatus refusal;
    ListTarget target;
    if (path.empty()) {
      refusal = RefusalOf(inputs, StandardOutputFile(host));
    } else if (LocateList(host, path, &target).ok()) {
      std::optional<FileIdentity> file;
      if (!host.files.Identify(target.host_path, &file).ok()) continue;
      refusal = RefusalOf(inputs, file, &target);
    }
    if (!refusal.ok()) ThrowRunError(refusal, FileIdOf(kind), FileOp::kOpen, target.host_path);
  }
}

// Creates the four lists in order; the run ends at the first that cannot be
// created, after the ones before it. An empty path is the standard output. A
// file an earlier list opened (or the standard output's) is shared with it. Any
// other is opened without being emptied, compared with the inputs once more by
// its entry and its open file (the board may have renamed a file over one since
// the check), locked against another run, and only then emptied. A later list
// thus finds a file that an earlier one has just created.
void CreateLists(Host& host, const Settings& settings, std::span<const RunInput> inputs,
                 ListFiles& lists) {
  for (ListKind kind : kListKinds) {
    const std::string& path = ListPath(settings, kind);
    const FileId id = FileIdOf(kind);
    if (path.empty()) {
      lists.Set(kind, &lists.standard_output());
      continue;
    }
    ListTarget target;
    auto fail_if = [&](const HostStatus& status) {
      if (!status.ok()) ThrowRunError(status, id, FileOp::kOpen, target.host_path);
    };
    fail_if(LocateList(host, path, &target));
    std::optional<FileIdentity> identity;
    fail_if(host.files.Identify(target.host_path, &identity));
    fail_if(RefusalOf(inputs, identity, &target));
    if (OutputFile* shared = lists.Opened(identity)) {
      lists.Set(kind, shared);
      continue;
    }
    std::unique_ptr<WritableFile> file;
    fail_if(host.files.OpenForWriting(target.host_path, &file));
    identity = file->identity();
    fail_if(RefusalOf(inputs, identity, &target));
    if (OutputFile* shared = lists.Opened(identity)) {
      lists.Set(kind, shared);  // the handle just opened closes unused
      continue;
    }
    if (HostStatus status = file->Lock(); !status.ok()) {
      if (status.error == kErrorAccess)
        status.reason = "another run is writing it (" + status.reason + ")";
      fail_if(status);
    }
    fail_if(file->Truncate());
    lists.Set(kind, lists.Add(std::make_unique<OutputFile>(std::move(file), target.host_path)));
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
  size_t written = 0;
  (void)host.standard_error.Write(text, &written);
}

// The listing order, or error 203 when its tables cannot be had.
std::vector<uint32_t> ListOrderOrHeapError(UserFiles& user_files, SortMode sort_mode) {
  try {
    return BuildListOrder(user_files, sort_mode);
  } catch (const std::bad_alloc&) {
    throw RunError(kErrorHeap, FileId::kUsers, FileOp::kRead, user_files.users().path(),
                   "not enough memory for the listing order of " +
                       std::to_string(user_files.UserCount()) + " users");
  }
}

int RunSteps(Host& host, Console& console, ListFiles& lists, RunContext& context,
             std::vector<RunInput>& inputs) {
  ShowBanner(console);

  const ConfigSearch config = FindConfigFile(host);
  if (config.path.empty()) {
    console.WriteLine(kConfigMissing);
    WriteDiagnostic(host, console, NoConfigDiagnostic(config));
    return kExitNoConfig;
  }
  context.config_path = config.host_path;
  std::unique_ptr<ReadableFile> config_file;
  context.settings = ReadSettings(host, config.host_path, &config_file);
  const Settings& settings = *context.settings;
  inputs.push_back(InputAt(host, "the clsc.cfg in use", config_file->identity(), config.host_path));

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
  for (const RecordFile* file : {&user_files.users(), &user_files.userspb()}) {
    const std::string_view name = file == &user_files.users() ? "USERS.BBS" : "USERSPB.BBS";
    inputs.push_back(InputAt(host, name, file->identity(), file->path()));
  }
  const std::vector<uint32_t> list_order = ListOrderOrHeapError(user_files, settings.SortMode);

  ShowWorking(console);
  RefuseListsOverInputs(host, settings, inputs);
  CreateLists(host, settings, inputs, lists);
  CloseConfigFile(std::move(config_file), config.host_path);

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
  std::vector<RunInput> inputs;
  try {
    return RunSteps(host, console, lists, context, inputs);
  } catch (const UserBreak&) {
    // Also when a file operation saw the break. The lists are left as they are:
    // a flush could block again where the break ended a blocked write.
    console.ShowBreak();
    return kExitUserBreak;
  } catch (const RunError& error) {
    lists.FlushAfterFailure();
    console.ShowHeld();  // the screen first, then the report below it
    // A standard output that is a file of the run's input (`1<>USERS.BBS`) is
    // never written, not even the report: the diagnostic alone tells.
    std::string diagnostic = RunErrorDiagnostic(error, context);
    if (HostStatus input = RefusalOf(inputs, StandardOutputFile(host)); input.ok()) {
      lists.standard_output().WriteQuietly(ReportText(error) + std::string(kHostLineEnd));
    } else {
      diagnostic += "; the report line is not written to the standard output: " + input.reason;
    }
    WriteDiagnostic(host, console, diagnostic);
    return error.number;
  }
}

}  // namespace callerscope
