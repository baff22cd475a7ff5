#include "app/run_driver.h"

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/config_file.h"
#include "app/diagnostics.h"
#include "app/list_files.h"
#include "app/list_plan.h"
#include "app/named_inputs.h"
#include "console/run_screens.h"
#include "lists/list_frame.h"
#include "lists/list_kind.h"
#include "lists/list_sink.h"
#include "lists/totals.h"
#include "lists/user_card.h"
#include "lists/user_line.h"
#include "platform/output_file.h"
#include "platform/record_file.h"
#include "platform/user_break.h"
#include "userbase/dates.h"
#include "userbase/list_order.h"
#include "userbase/records.h"
#include "userbase/run_error.h"
#include "userbase/user_files.h"

namespace callerscope {
namespace {

constexpr std::string_view kConfigMissing = "\xFE Configuration file missing. Aborting ...";
constexpr std::string_view kUsersMissing = "\xFE USERS.BBS not found. Exiting";
constexpr std::string_view kUsersPbMissing = "\xFE USERSPB.BBS not found. Exiting";
constexpr int kExitNoConfig = 1;
constexpr int kExitNoUserFile = 2;

// Makes the four lists in order, each as it is planned after the ones before it;
// the run ends at the first that cannot be made. Once all are planned, those
// written in place are emptied.
void CreateLists(const Settings& settings, std::span<const RunInput> inputs, ListFiles& lists) {
  for (ListKind kind : kListKinds) lists.Make(settings, kind, inputs);
  lists.EmptyInPlace();
}

// A card of AllCards, with the user's Name shown on the console after its line 5.
// Lines 1 to 5 reach the list first: the console may end the run there (a user
// break while the screen is held).
void WriteCardAndEcho(ListSink& out, const UserCard& card, std::string_view name,
                      Console& console) {
  out.Write(card.head());
  console.WriteDataLine(name);
  out.Write(card.tail());
}

// The diagnostic line, after whatever the console still holds. It is the run's
// last word; a standard error that fails takes nothing else with it.
void WriteDiagnostic(Host& host, Console& console, std::string_view line) {
  console.ShowHeld();
  std::string text(line);
  text += kHostLineEnd;
  host.standard_error.Write(text);
}

// The listing order, or error 203 when its tables cannot be had: memory is
// exhausted, or (on a 32-bit machine) they are larger than an address space.
std::vector<uint32_t> ListOrderOrHeapError(UserFiles& user_files, SortMode sort_mode) {
  const auto heap_error = [&user_files] {
    return RunError(kErrorHeap, ReportFile::kUsers, ReportOp::kRead, user_files.users().path(),
                    "not enough memory for the listing order of " +
                        std::to_string(user_files.UserCount()) + " users");
  };
  try {
    return BuildListOrder(user_files, sort_mode);
  } catch (const std::bad_alloc&) {
    throw heap_error();
  } catch (const std::length_error&) {
    throw heap_error();
  }
}

int RunSteps(Host& host, Console& console, ListFiles& lists, RunContext& context,
             std::vector<RunInput>& inputs) {
  ShowBanner(console);

  const ConfigSearch config = FindConfigFile(host);
  if (config.path.empty()) {
    if (host.standard_error.held()) SettleStandardError(host, InputsOfTheSearch(host, config));
    console.WriteLine(kConfigMissing);
    WriteDiagnostic(host, console, NoConfigDiagnostic(config));
    return kExitNoConfig;
  }
  context.config_path = config.host_path;
  std::unique_ptr<ReadableFile> config_file;
  try {
    context.settings = ReadSettings(host, config, &config_file);
  } catch (const RunError&) {
    // A clsc.cfg that cannot be read names no input: those of the search stand in.
    if (host.standard_error.held()) SettleStandardError(host, InputsOfTheSearch(host, config));
    throw;
  }
  const Settings& settings = *context.settings;
  // Every input is named now, whether the run reaches it or not.
  if (host.standard_error.held()) {
    SettleStandardError(host, InputsOfTheSettings(*config_file, settings));
  }
  inputs.push_back(ConfigInput(*config_file, config));

  struct UserFile {
    std::string_view file_name, name, message;
  };
  for (const UserFile& user_file :
       {UserFile{kUsersFileName, kUsersReportName, kUsersMissing},
        UserFile{kUsersPbFileName, kUsersPbReportName, kUsersPbMissing}}) {
    std::string why;
    if (!FileExists(host.paths, settings.SystemPath + std::string(user_file.file_name), &why)) {
      console.WriteLine(user_file.message);
      WriteDiagnostic(host, console, UserFileMissingDiagnostic(user_file.name, why, context));
      return kExitNoUserFile;
    }
  }

  ShowPanel(console);
  UserFiles user_files = OpenUserFiles(host.paths, settings.SystemPath);
  AddUserFileInputs(user_files, &inputs);
  const std::vector<uint32_t> list_order = ListOrderOrHeapError(user_files, settings.SortMode);

  ShowWorking(console);
  if (std::optional<RunError> refusal = RefuseListsOverInputs(host, settings, inputs)) {
    throw *refusal;
  }
  CreateLists(settings, inputs, lists);
  CloseConfigFile(std::move(config_file), config.host_path);

  const LocalTime today = CaptureToday(host.clock);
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
    WriteCardAndEcho(lists[ListKind::kAllCards], card, user.Name(), console);
    const bool is_new = IsNewUser(user, today, settings.NewUserDays);
    if (is_new) WriteUserCard(lists[ListKind::kNewCards], card);
    ComposeUserLine(line, user, settings.DateFormat);
    lists[ListKind::kAllLines].Write(line.bytes());
    if (is_new) lists[ListKind::kNewLines].Write(line.bytes());
  }

  WriteStatistics(lists[ListKind::kAllCards], lists[ListKind::kNewCards],
                  lists[ListKind::kAllLines], lists[ListKind::kNewLines], user_files.UserCount(),
                  totals);
  for (ListKind kind : kListKinds) WriteFooterBlock(lists[kind], kind);

  lists.Finish();
  CloseUserFiles(user_files);

  ShowFinal(console);
  return 0;
}

}  // namespace

int Run(Host& host, Console& console) {
  // A standard error that is a file may be a file the run reads: its text waits
  // until the run knows its inputs (RunSteps settles it as soon as it does); a
  // break before then leaves nothing there.
  if (host.standard_error.is_file()) host.standard_error.Hold();
  ListFiles lists(host, console);
  RunContext context;
  std::vector<RunInput> inputs;
  try {
    return RunSteps(host, console, lists, context, inputs);
  } catch (const UserBreak&) {
    // Also when a file operation saw the break. The lists are left as they are:
    // a flush could block again where the break ended a blocked write.
    console.ShowBreak();
    // A break before the inputs were known: no lookup now, which could wait
    // again, and nothing into a file that may be one of them.
    if (host.standard_error.held()) host.standard_error.Discard();
    return kExitUserBreak;
  } catch (const RunError& error) {
    // A break that ends a write blocked here ends the run as a break: nothing
    // more is written, nothing reported.
    lists.FlushAfterFailure();
    if (console.ShowPendingBreak()) return kExitUserBreak;
    console.ShowHeld();  // the screen first, then the report below it
    // A standard output that is a file of the run's input (`1<>USERS.BBS`) is
    // never written, not even the report: the diagnostic alone tells.
    std::string diagnostic = RunErrorDiagnostic(error, context);
    if (HostStatus input = RefusalOf(inputs, StandardOutputFile(host)); input.ok()) {
      lists.standard_output().WriteQuietly(ReportText(error) + std::string(kHostLineEnd));
      if (console.ShowPendingBreak()) return kExitUserBreak;
    } else {
      diagnostic += "; the report line is not written to the standard output: " + input.reason;
    }
    WriteDiagnostic(host, console, diagnostic);
    return console.ShowPendingBreak() ? kExitUserBreak : error.number;
  }
}

}  // namespace callerscope
