#include "app/run_driver.h"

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

// One list as the writers see it: its writes go to a file that it may share with
// other lists (two lines naming one file, or the standard output), and a failure
// is reported with this list's name.
class ListFile : public ListSink {
 public:
  ListFile(OutputFile* file, FileId id) : file_(file), id_(id) {}
  void Write(std::string_view bytes) override { file_->Write(bytes, id_); }
  void Close() { file_->Close(id_); }

 private:
  OutputFile* file_;
  FileId id_;
};

// The four lists in the order of the run.
struct ListFiles {
  std::vector<std::unique_ptr<OutputFile>> created;
  std::array<std::optional<ListFile>, 4> lists;

  ListFile& all_cards() { return *lists[0]; }
  ListFile& new_cards() { return *lists[1]; }
  ListFile& all_lines() { return *lists[2]; }
  ListFile& new_lines() { return *lists[3]; }
};

constexpr std::array<FileId, 4> kListIds = {FileId::kAllCards, FileId::kNewCards, FileId::kAllLines,
                                            FileId::kNewLines};

std::array<const std::string*, 4> ListPaths(const Settings& settings) {
  return {&settings.AllCardsFile, &settings.NewCardsFile, &settings.AllLinesFile,
          &settings.NewLinesFile};
}

// A list must never replace a file of the user base or the configuration in use.
void RefuseListsOverInputs(const Host& host, const Settings& settings,
                           const std::vector<FileIdentity>& inputs) {
  const auto paths = ListPaths(settings);
  for (size_t i = 0; i < paths.size(); ++i) {
    if (paths[i]->empty()) continue;
    std::optional<FileIdentity> target = host.files.Identify(*paths[i]);
    if (!target) continue;
    for (const FileIdentity& input : inputs) {
      if (*target == input) throw RunError{kErrorAccess, kListIds[i], FileOp::kOpen};
    }
  }
}

// Creates the four lists in order. An empty path is the standard output; a path
// naming a file that an earlier list already created shares that file.
void CreateLists(Host& host, const Settings& settings, ListFiles& out) {
  const auto paths = ListPaths(settings);
  for (size_t i = 0; i < paths.size(); ++i) {
    OutputFile* file = nullptr;
    if (paths[i]->empty()) {
      file = &host.standard_output;
    } else {
      if (std::optional<FileIdentity> existing = host.files.Identify(*paths[i])) {
        for (const auto& created : out.created) {
          if (created->identity() == *existing) file = created.get();
        }
      }
      if (file == nullptr) {
        out.created.push_back(host.files.CreateListFile(*paths[i], kListIds[i]));
        file = out.created.back().get();
      }
    }
    out.lists[i].emplace(file, kListIds[i]);
  }
}

int RunSteps(Host& host, Console& console, ListFiles& lists) {
  ShowBanner(console);

  const std::string config_path = FindConfigFile(host);
  if (config_path.empty()) {
    console.WriteLine(kConfigMissing);
    return kExitNoConfig;
  }
  const Settings settings = ReadSettings(host, config_path);

  if (!host.files.FileExists(settings.SystemPath + "users.bbs")) {
    console.WriteLine(kUsersMissing);
    return kExitNoUserFile;
  }
  if (!host.files.FileExists(settings.SystemPath + "userspb.bbs")) {
    console.WriteLine(kUsersPbMissing);
    return kExitNoUserFile;
  }

  ShowPanel(console);
  UserFiles user_files = UserFiles::OpenUserFiles(host.files, settings.SystemPath);
  const std::vector<uint32_t> list_order = BuildListOrder(user_files, settings.SortMode);

  std::vector<FileIdentity> inputs = {user_files.users_identity(), user_files.userspb_identity()};
  if (std::optional<FileIdentity> config = host.files.Identify(config_path)) {
    inputs.push_back(*config);
  }
  RefuseListsOverInputs(host, settings, inputs);

  ShowWorking(console);
  CreateLists(host, settings, lists);

  const Today today = CaptureToday(host.clock);
  const Text today_text = TodayText(today.day, today.month, today.year, settings.DateFormat);
  const Text now_text = NowText(today.hour, today.minute);
  for (size_t i = 0; i < lists.lists.size(); ++i) {
    WriteHeaderBlock(*lists.lists[i], settings.SysopName, settings.BbsName, today_text, now_text,
                     /*column_header=*/i >= 2);
  }

  Totals totals;
  PairReader reader(user_files, list_order);
  for (uint32_t position = 1; position <= list_order.size(); ++position) {
    reader.Read(position);
    const UsersRecord& user = reader.users();
    const UsersPbRecord& userspb = reader.userspb();
    AddToTotals(totals, user, userspb, settings.SysopName);
    WriteUserCard(lists.all_cards(), user, userspb, position, settings.DateFormat, &console);
    const bool is_new = IsNewUser(user, today, settings.NewUserDays);
    if (is_new) {
      WriteUserCard(lists.new_cards(), user, userspb, position, settings.DateFormat, nullptr);
    }
    WriteUserLine(lists.all_lines(), user, settings.DateFormat);
    if (is_new) WriteUserLine(lists.new_lines(), user, settings.DateFormat);
  }

  ConvertTotals(totals);
  WriteStatistics(lists.all_cards(), lists.new_cards(), lists.all_lines(), lists.new_lines(),
                  user_files.UserCount(), totals);
  WriteFooterBlock(lists.all_cards(), ListKind::kAllCards);
  WriteFooterBlock(lists.new_cards(), ListKind::kNewCards);
  WriteFooterBlock(lists.all_lines(), ListKind::kAllLines);
  WriteFooterBlock(lists.new_lines(), ListKind::kNewLines);

  for (auto& list : lists.lists) list->Close();
  user_files.CloseUserFiles();

  ShowFinal(console);
  return 0;
}

// What was written before a failure stays in the lists, so that the sysop sees how
// far the run came; a list that fails again keeps what it has.
void FlushAfterFailure(Host& host, ListFiles& lists) {
  for (auto& file : lists.created) {
    try {
      file->Flush(FileId::kNone);
    } catch (const RunError&) {
    }
  }
  try {
    host.standard_output.Flush(FileId::kNone);
  } catch (const RunError&) {
  }
}

}  // namespace

int Run(Host& host, Console& console) {
  ListFiles lists;
  try {
    return RunSteps(host, console, lists);
  } catch (const RunError& error) {
    if (error.user_break) console.ShowBreak();  // also when a file operation saw it
    FlushAfterFailure(host, lists);
    if (error.user_break) return kExitUserBreak;
    console.ShowHeld();  // the screen first, then the report below it
    try {
      host.standard_output.Write(ReportText(error) + "\n", FileId::kNone);
      host.standard_output.Flush(FileId::kNone);
    } catch (const RunError&) {
      // The standard output itself failed; the exit code still tells.
    }
    return error.number;
  }
}

}  // namespace callerscope
