#include "app/run_driver.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/config_file.h"
#include "console/screens.h"
#include "lists/list_frame.h"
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

constexpr std::array<ListKind, 4> kListKinds = {ListKind::kAllCards, ListKind::kNewCards,
                                                ListKind::kAllLines, ListKind::kNewLines};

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

bool IsLineList(ListKind kind) {
  return kind == ListKind::kAllLines || kind == ListKind::kNewLines;
}

// The four lists of the run and the outputs they write to.
class ListFiles {
 public:
  explicit ListFiles(WritableFile& standard_output)
      : standard_output_(standard_output, "standard output") {}

  ListFile& operator[](ListKind kind) { return *lists_[static_cast<size_t>(kind)]; }
  OutputFile& standard_output() { return standard_output_; }

  // The output an earlier list opened on the file `identity` names, if any.
  OutputFile* Opened(FileIdentity identity) {
    for (const auto& file : created_) {
      if (file->identity() == identity) return file.get();
    }
    return nullptr;
  }
  OutputFile* Add(std::unique_ptr<OutputFile> file) {
    created_.push_back(std::move(file));
    return created_.back().get();
  }
  void Set(ListKind kind, OutputFile* file) {
    lists_[static_cast<size_t>(kind)].emplace(file, FileIdOf(kind));
  }

  // After a failure: what the lists were given stays in them, so that the sysop
  // sees how far the run came.
  void FlushAfterFailure() noexcept {
    for (const auto& file : created_) file->FlushQuietly();
    standard_output_.FlushQuietly();
  }

 private:
  OutputFile standard_output_;
  std::vector<std::unique_ptr<OutputFile>> created_;
  std::array<std::optional<ListFile>, 4> lists_;
};

// The existence test: true when `path` names a regular file that opens read-only.
// It never fails the run; `why` says what kept the file from opening.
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

// A list must never replace a file of the user base or the configuration in use.
// Before any list is created, each list path that names an existing file is
// identified from a handle of its own (opened neither for reading nor for writing),
// so that a path naming an input by any spelling is refused without the input ever
// being opened for writing.
void RefuseListsOverInputs(Host& host, const Settings& settings,
                           const std::vector<FileIdentity>& inputs) {
  for (ListKind kind : kListKinds) {
    const std::string& path = ListPath(settings, kind);
    if (path.empty()) continue;
    std::string host_path;
    HostStatus status = host.paths.Resolve(path, &host_path);
    std::optional<FileIdentity> target;
    if (status.ok()) status = host.files.Identify(host_path, &target);
    if (!status.ok()) ThrowRunError(status, FileIdOf(kind), FileOp::kOpen, host_path);
    if (target && std::find(inputs.begin(), inputs.end(), *target) != inputs.end()) {
      ThrowRunError({kErrorAccess, "names a file the run reads"}, FileIdOf(kind), FileOp::kOpen,
                    host_path);
    }
  }
}

// Creates the four lists in order. An empty path is the standard output. Each file
// is opened without being emptied and identified by its open handle: a file that
// an earlier list opened is shared with it, a file of the run's input is refused
// (it may have been put there since the check), and only then is it emptied. A
// later list thus finds a file that an earlier one has just created.
void CreateLists(Host& host, const Settings& settings, const std::vector<FileIdentity>& inputs,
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
    if (std::find(inputs.begin(), inputs.end(), identity) != inputs.end()) {
      ThrowRunError({kErrorAccess, "names a file the run reads"}, id, FileOp::kOpen, host_path);
    }
    if (OutputFile* shared = lists.Opened(identity)) {
      lists.Set(kind, shared);  // the handle just opened closes unused
      continue;
    }
    if (HostStatus status = file->Truncate(); !status.ok()) {
      ThrowRunError(status, id, FileOp::kOpen, host_path);
    }
    lists.Set(kind, lists.Add(std::make_unique<OutputFile>(std::move(file), host_path)));
  }
}

int RunSteps(Host& host, Console& console, ListFiles& lists) {
  ShowBanner(console);

  const ConfigSearch config = FindConfigFile(host);
  if (config.path.empty()) {
    console.WriteLine(kConfigMissing);
    return kExitNoConfig;
  }
  FileIdentity config_identity;
  const Settings settings = ReadSettings(host, config.host_path, &config_identity);

  std::string why;
  if (!FileExists(host, settings.SystemPath + "users.bbs", &why)) {
    console.WriteLine(kUsersMissing);
    return kExitNoUserFile;
  }
  if (!FileExists(host, settings.SystemPath + "userspb.bbs", &why)) {
    console.WriteLine(kUsersPbMissing);
    return kExitNoUserFile;
  }

  ShowPanel(console);
  UserFiles user_files = UserFiles::OpenUserFiles(host.files, host.paths, settings.SystemPath);
  const std::vector<uint32_t> list_order = BuildListOrder(user_files, settings.SortMode);

  const std::vector<FileIdentity> inputs = {user_files.users().identity(),
                                            user_files.userspb().identity(), config_identity};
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
  PairReader reader(user_files, list_order);
  for (uint32_t position = 1; position <= list_order.size(); ++position) {
    reader.Read(position);
    const UsersRecord& user = reader.users();
    const UsersPbRecord& userspb = reader.userspb();
    AddToTotals(totals, user, userspb, settings.SysopName);
    WriteUserCard(lists[ListKind::kAllCards], user, userspb, position, settings.DateFormat,
                  &console);
    const bool is_new = IsNewUser(user, today, settings.NewUserDays);
    if (is_new) {
      WriteUserCard(lists[ListKind::kNewCards], user, userspb, position, settings.DateFormat,
                    nullptr);
    }
    WriteUserLine(lists[ListKind::kAllLines], user, settings.DateFormat);
    if (is_new) WriteUserLine(lists[ListKind::kNewLines], user, settings.DateFormat);
  }

  ConvertTotals(totals);
  WriteStatistics(lists[ListKind::kAllCards], lists[ListKind::kNewCards],
                  lists[ListKind::kAllLines], lists[ListKind::kNewLines], user_files.UserCount(),
                  totals);
  for (ListKind kind : kListKinds) WriteFooterBlock(lists[kind], kind);

  for (ListKind kind : kListKinds) lists[kind].Close();
  user_files.CloseUserFiles();

  ShowFinal(console);
  return 0;
}

}  // namespace

int Run(Host& host, Console& console) {
  ListFiles lists(host.standard_output);
  try {
    return RunSteps(host, console, lists);
  } catch (const RunError& error) {
    lists.FlushAfterFailure();
    if (error.user_break) return kExitUserBreak;
    console.ShowHeld();  // the screen first, then the report below it
    try {
      lists.standard_output().Write(ReportText(error) + std::string(kHostLineEnd), FileId::kNone);
      lists.standard_output().Flush(FileId::kNone);
    } catch (const RunError&) {
      // The standard output itself failed; the exit code still tells.
    }
    return error.number;
  }
}

}  // namespace callerscope
