/*
 * Builds the text of a dry run: where the configuration was found, how its ten lines are read,
 * what the user files hold, how each list would be written and which exit code a run would end
 * with. CheckConfiguration collects the text in a local report and calls Check, which works
 * through the stages in order and returns at the first one that would end a run. CheckLists does
 * the last stage, and the inputs gathered before it decide whether a list is refused. Text stays
 * in code page 437 until CheckConfiguration converts the finished report once, so helpers must
 * append unconverted bytes.
 */
#include "app/check.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "app/config_file.h"
#include "app/diagnostics.h"
#include "app/list_plan.h"
#include "app/named_inputs.h"
#include "platform/cp437.h"
#include "platform/output_file.h"
#include "platform/paths.h"
#include "platform/record_file.h"
#include "userbase/records.h"
#include "userbase/user_files.h"

namespace callerscope {
namespace {

// Indexed by line number minus one, so the order must follow the lines of clsc.cfg and there must
// be ten entries. The longest names have 12 letters and fit the 13-wide column of the Settings
// section.
constexpr const char* kSettingNames[] = {
    "SysopName",    "BbsName",      "SortMode",     "NewUserDays",  "SystemPath",
    "AllCardsFile", "NewCardsFile", "AllLinesFile", "NewLinesFile", "DateFormat"};
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  quoted.append(text);
  quoted += '"';
  return quoted;
}

// Tests for a space alone; a tab at the end does not count.
bool EndsWithBlank(std::string_view text) { return !text.empty() && text.back() == ' '; }

// What a setting means to the run, after its quoted text.
std::string Meaning(const Host& host, int line, std::string_view text, const Settings& settings,
                    std::vector<std::string>* warnings) {
  // Lines count from 1 here. The cases look at both the raw text and the parsed settings, because
  // parsing drops details the warnings need, such as whether a 0 was written or stands for an
  // unreadable number. An empty result means the quoted text says enough, and the caller then
  // leaves out the colon.
  switch (line) {
    case 1:
      if (text.starts_with(kByteOrderMark)) {
        warnings->push_back(
            "the line begins with a UTF-8 byte order mark, which is part of the name: save "
            "clsc.cfg without it");
      }
      if (EndsWithBlank(text)) {
        warnings->push_back(
            "the name ends with a blank; it must match a Name in USERS.BBS "
            "exactly, blank included");
      }
      return "";
    case 3:
      return settings.SortMode == SortMode::kRecordOrder ? "record order" : "by surname";
    case 4: {
      bool is_number = false;
      // The returned value is ignored, since settings already holds it; the call is for is_number,
      // which tells "0" from text that is read as 0. For "30 " the blank after the digits makes it
      // false, and the line shows 0 days with the warning.
      ParseNewUserDays(text, &is_number);
      if (!is_number) {
        warnings->push_back(
            "not a number (leading blanks, a sign, digits or $ and hex digits, nothing "
            "after): read as 0, so no user is new");
      }
      // Shows the value after it was cut to 16 bits, so "40000" appears as -25536 days, just as a
      // run would use it.
      return std::to_string(settings.NewUserDays) + " days";
    }
    case 5: {
      if (EndsWithBlank(text)) {
        warnings->push_back("the path ends with a blank, which is part of the directory's name");
      }
      // The status is dropped on purpose: a directory that cannot be found still gets its path
      // shown here, and the User files section then gives the reason and ends the check.
      std::string directory;
      (void)host.paths.Resolve(settings.SystemPath, &directory);
      return "the directory " + directory;
    }
    case 6:
    case 7:
    case 8:
    case 9:
      // An empty file name is a valid choice for a list, so it gets an explanation and no warning.
      return text.empty() ? "the standard output" : "";
    case 10:
      switch (settings.DateFormat) {
        case DateFormat::kDayMonthYear:
          return "day.month.year, 17.03.96";
        case DateFormat::kMonthDayYear:
          return "month-day-year, 03-17-96";
        case DateFormat::kOther:
          break;
      }
      warnings->push_back(
          "neither \"1\" nor \"2\": dates are shown as stored and the lists carry no date");
      return "";
    default:
      return "";
  }
}

// Writes the short report a run gives and then its explanation. The context may still lack
// settings, as it does when clsc.cfg itself cannot be read.
void AppendReport(const RunError& error, const RunContext& context, std::string* out) {
  *out += "  " + ReportText(error) + "\n";
  *out += "  " + RunErrorText(error, context) + "\n";
}

// The lines clsc.cfg holds before its end or a Ctrl-Z.
int LinesHeld(std::string_view text) {
  // Without a Ctrl-Z, find gives npos and substr keeps the whole text.
  text = text.substr(0, text.find('\x1A'));
  int lines = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Counts a CR LF pair once, at its LF, and a lone CR or LF once each. The line ends must be
    // the same as in SplitConfigLines, or the warning would name the wrong lines as missing.
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) {
      ++lines;
    }
  }
  // A last line without a line end still counts: "J\r\nB" has one line end and holds two lines.
  if (!text.empty() && text.back() != '\n' && text.back() != '\r') ++lines;
  return std::min(lines, 10);
}

// A name with its letters in lower case and its blanks taken out.
std::string Folded(std::string_view name) {
  // Makes "jane  DOE " and "Jane Doe" both "janedoe", so they compare equal.
  std::string folded;
  for (char c : name) {
    if (c == ' ') continue;
    folded += LowerAscii(c);
  }
  return folded;
}

// Whether some user's Name is the SysopName; else the first Name that differs from
// it only in letter case or blanks, with its record number. Reads USERS.BBS once.
struct SysopMatch {
  // When exact is true the other two fields carry no meaning, because a near match may have been
  // noted before the exact one turned up. An empty near means that no similar name was found.
  // Record numbers start at 1.
  bool exact = false;
  std::string near;
  uint32_t record = 0;
};
// Reads the records in chunks of 64 into one reused buffer, which keeps memory small however many
// users there are. A failed read leaves as a RunError, which Check catches.
SysopMatch MatchSysop(UserFiles& user_files, std::string_view sysop_name) {
  SysopMatch match;
  const std::string folded = Folded(sysop_name);
  constexpr uint32_t kChunk = 64;
  std::vector<UsersRecord> records(kChunk);
  for (uint32_t record = 1; record <= user_files.UserCount(); record += kChunk) {
    // The last chunk may be shorter: with 100 users the second chunk starts at record 65 and holds
    // min(64, 100 - 65 + 1) = 36 records.
    const uint32_t count = std::min(kChunk, user_files.UserCount() - record + 1);
    user_files.ReadUsersRecords(record, std::span(records).first(count));
    for (uint32_t i = 0; i < count; ++i) {
      const std::string_view name = records[i].Name();
      // An exact match ends the search at once, even if a near one was noted earlier.
      if (name == sysop_name) {
        match.exact = true;
        return match;
      }
      // The test for empty comes first, so the first near match is kept and later names need no
      // folding.
      if (match.near.empty() && Folded(name) == folded) {
        match.near = name;
        match.record = record + i;
      }
    }
  }
  return match;
}

std::string LineLabel(ListKind kind) {
  char head[32];
  // The label takes 15 characters with a name of up to nine letters, well within the buffer. The
  // name is copied into a std::string because %s needs a terminating NUL; the copy lives until the
  // call returns.
  std::snprintf(head, sizeof head, "  %2d %-9s ", ConfigLineOf(kind),
                std::string(ListName(kind)).c_str());
  return head;
}

std::string LineAndList(ListKind kind) {
  return "line " + std::to_string(ConfigLineOf(kind)) + ", " + std::string(ListName(kind));
}

// How the run will write a list, in words.
std::string HowWritten(const Host& host, const ListStep& step) {
  using InPlace = ListStep::InPlace;
  // CheckLists calls this for the create, replace and in-place actions. The first two return from
  // this switch, and an in-place step goes on to the second one for its reason.
  switch (step.action) {
    case ListStep::Action::kCreate:
      return "created when the run completes";
    case ListStep::Action::kReplace:
      // Tested before through_link because the outcomes are opposite: here the link itself gives
      // way to the list, while below the link stays and the file it leads to is replaced.
      if (step.replaced_link_owner) {
        return "replaced when the run completes: the symbolic link of " +
               host.files.UserName(*step.replaced_link_owner) +
               " is replaced by the list, not followed";
      }
      if (step.through_link) {
        return "replaced when the run completes: the file " + step.final_path +
               ", where its symbolic link leads; the link stays";
      }
      return "replaced when the run completes";
    case ListStep::Action::kInPlace:
      break;
    default:
      return "";
  }
  std::string why;
  switch (step.in_place) {
    case InPlace::kFifo:
      why = "a FIFO";
      break;
    case InPlace::kDevice:
      why = "a terminal or another device";
      break;
    case InPlace::kHardLinks:
      why = "it has " + std::to_string(step.links) + " hard links";
      break;
    case InPlace::kStickyDirectory:
      why = "another user's file in a sticky directory";
      break;
    case InPlace::kMountPoint:
      why = "a mount point";
      break;
    case InPlace::kDirectoryNotWritable:
      why = "its directory is not writable";
      break;
    case InPlace::kNone:
      break;
  }
  return "written in place: " + why;
}

// The Lists section; the exit code of the first list that ends the run, or 0.
int CheckLists(const Host& host, const Settings& settings, std::span<const RunInput> inputs,
               const RunContext& context, std::string* out) {
  using Action = ListStep::Action;
  *out += "\nLists\n";
  if (std::optional<RunError> refusal = RefuseListsOverInputs(host, settings, inputs)) {
    for (ListKind kind : kListKinds) {
      *out += LineLabel(kind);
      // Each list still gets its line in the report; the one the refusal is about also gets the
      // error text.
      if (ReportFileOf(kind) != refusal->file) {
        *out += "not created: the run ends before any list is created\n";
        continue;
      }
      *out += (refusal->path.empty() ? "the standard output" : refusal->path) + ": refused\n";
      AppendReport(*refusal, context, out);
    }
    *out += "\nResult\n  a run ends with " + ReportText(*refusal) + "\n";
    return refusal->number;
  }
  // Holds the steps of the lists before the current one. PlanList gets them so that a later line
  // naming the same file is reported as shared, even when that file does not exist yet.
  std::vector<ListStep> planned;
  std::optional<RunError> first_failure;
  for (ListKind kind : kListKinds) {
    *out += LineLabel(kind);
    // A run stops at its first failing list, so the lists after it are named but not planned. The
    // dereference of ListKindOf relies on first_failure being built from a list's own report file
    // below.
    if (first_failure) {
      *out += "not reached: the run ends at line " +
              std::to_string(ConfigLineOf(*ListKindOf(first_failure->file))) + "\n";
      continue;
    }
    ListStep step = PlanList(host, settings, kind, inputs, planned, /*dry=*/true);
    // A reference into step, which is moved into planned at the end of the loop body; do not use
    // it after that move.
    const std::string& host_path = step.host_path;
    switch (step.action) {
      case Action::kStandardOutput:
        *out += "the standard output\n";
        break;
      case Action::kShare:
        // Without shared_with, the file is shared with the standard output, for example one
        // redirected to the very file the line names.
        if (step.shared_with) {
          *out += host_path + ": shared with " + LineAndList(*step.shared_with) + "\n";
          *out += "     warning: line " + std::to_string(ConfigLineOf(kind)) +
                  " names the file of " + LineAndList(*step.shared_with) +
                  ": both lists go into it, one after the other\n";
        } else {
          *out += host_path + ": shared with the standard output, which is that file\n";
        }
        break;
      case Action::kCreate:
      case Action::kReplace:
      case Action::kInPlace:
        *out += host_path + ": " + HowWritten(host, step) + "\n";
        break;
      case Action::kFail: {
        // A directory gets an extra warning that names the line to change, ahead of the error
        // text.
        const bool directory = step.entry == EntryKind::kDirectory;
        *out +=
            (host_path.empty() ? std::string("(no path)") : host_path) + ": cannot be created\n";
        if (directory) {
          *out += "     warning: line " + std::to_string(ConfigLineOf(kind)) +
                  " names a directory, which a list cannot replace\n";
        }
        // Keeps the failure for the Result section and the exit code. The loop goes on, so that
        // the remaining lists can be shown as not reached.
        first_failure = RunError(step.failure.error, ReportFileOf(kind), ReportOp::kOpen, host_path,
                                 step.failure.reason);
        AppendReport(*first_failure, context, out);
        break;
      }
    }
    planned.push_back(std::move(step));
  }
  if (first_failure) {
    *out += "\nResult\n  a run ends with " + ReportText(*first_failure) + "\n";
    return first_failure->number;
  }
  return 0;
}

// Returns the exit code a run would end with. The out parameters matter even when it returns
// early: named then holds the best knowledge so far of the files a run reads, and inputs holds
// those identified, and the caller uses both afterwards.
int Check(Host& host, std::string* out, std::vector<RunInput>& inputs, NamedInputs* named) {
  *out += "Configuration\n";
  const ConfigSearch search = FindConfigFile(host);
  for (const ConfigSearch::Place& place : search.passed_over) {
    *out += "  passed over " + place.path + " (" + place.why + ")\n";
  }
  *named = InputsOfTheSearch(host, search);  // until the settings are read
  // The places passed over are already in the report, so the user sees where the search looked.
  if (search.path.empty()) {
    *out += "  no clsc.cfg found: a run ends with exit code 1\n";
    return 1;
  }
  *out += "  found " + search.host_path + "\n";

  RunContext context;
  // Set before the read, so that an error while reading can name the file.
  context.config_path = search.host_path;
  // Stays open until Check returns, because the lists of inputs are made from the open file.
  std::unique_ptr<ReadableFile> config_file;
  std::string text;
  try {
    text = ReadConfigText(host, search, &config_file);
  } catch (const RunError& error) {
    AppendReport(error, context, out);
    return error.number;
  }
  const ConfigLines lines = SplitConfigLines(text);
  context.settings = SettingsFromLines(lines);
  const Settings& settings = *context.settings;
  *named = InputsOfTheSettings(*config_file, settings);
  if (const int held = LinesHeld(text); held < 10) {
    std::string to_output;
    for (ListKind kind : kListKinds) {
      if (ConfigLineOf(kind) > held)
        to_output += (to_output.empty() ? "" : ", ") + std::string(ListName(kind));
    }
    *out += "     warning: clsc.cfg holds " + std::to_string(held) +
            (held == 1 ? " line" : " lines") + " of ten; the lines missing are empty";
    *out += to_output.empty() ? "\n" : " (" + to_output + " to the standard output)\n";
  }

  *out += "\nSettings\n";
  for (int line = 1; line <= 10; ++line) {
    std::vector<std::string> warnings;
    // The line as it stands in the file, so the report can show blanks and control bytes that the
    // settings no longer reveal.
    const std::string_view value = lines[line - 1];
    const std::string meaning = Meaning(host, line, value, settings, &warnings);
    char head[32];
    std::snprintf(head, sizeof head, "  %2d %-13s ", line, kSettingNames[line - 1]);
    *out += head + Quoted(value) + (meaning.empty() ? "" : ": " + meaning) + "\n";
    for (const std::string& warning : warnings) *out += "     warning: " + warning + "\n";
  }

  *out += "\nUser files\n";
  // The loop returns at the first file not found, so if both are missing the report speaks of
  // USERS.BBS.
  for (std::string_view name : {kUsersFileName, kUsersPbFileName}) {
    std::string why;
    if (!FileExists(host.paths, settings.SystemPath + std::string(name), &why)) {
      *out += "  " + std::string(name == kUsersFileName ? kUsersReportName : kUsersPbReportName) +
              " not found: " + why + ": a run ends with exit code 2\n";
      return 2;
    }
  }
  UserFiles user_files;
  // The configuration goes in before the user files are opened, so that it is known as an input
  // even if opening them fails.
  inputs.push_back(ConfigInput(*config_file, search));
  SysopMatch sysop;
  try {
    user_files = OpenUserFiles(host.paths, settings.SystemPath);
    // Comes before the search for the sysop: a read error there leaves inputs complete for the
    // test of the standard output.
    AddUserFileInputs(user_files, &inputs);
    sysop = MatchSysop(user_files, settings.SysopName);
  } catch (const RunError& error) {
    AppendReport(error, context, out);
    return error.number;
  }
  const uint64_t user_count = user_files.UserCount();
  const uint64_t userspb_count = user_files.UsersPbCount();
  *out += "  USERS.BBS   " + user_files.users().path() + ": " + std::to_string(user_count) +
          " records\n";
  *out += "  USERSPB.BBS " + user_files.userspb().path() + ": " + std::to_string(userspb_count) +
          " records\n";
  // Noted here but turned into the exit code after the lists, since a list that fails ends a run
  // earlier. With both problems the code is the list's, for example 5, and not 100.
  const bool short_userspb = userspb_count < user_count;
  if (short_userspb) {
    *out += "     warning: " + UsersPbShortfall(user_files.userspb().size(), user_count) + "\n";
  }
  // An empty USERS.BBS has no names to compare, so a missing sysop is not worth a warning there.
  if (!sysop.exact && user_count > 0) {
    *out += "     warning: no user's Name is the SysopName " + Quoted(settings.SysopName) +
            ", so the statistics count the sysop too";
    *out += sysop.near.empty()
                ? "\n"
                : "; record " + std::to_string(sysop.record) + " is " + Quoted(sysop.near) +
                      ", which differs only in case or blanks\n";
  }

  if (const int code = CheckLists(host, settings, inputs, context, out); code != 0) return code;
  *out += "\nResult\n";
  if (short_userspb) {
    *out += "  a run ends with Runtime error 100 at 0003:0003.\n";
    return kErrorRead;
  }
  *out += "  a run would complete, as far as can be known without writing\n";
  return 0;
}

}  // namespace

int CheckConfiguration(Host& host, std::string* out, HostStatus* standard_output) {
  // Kept apart from out, so that the section on standard error can be inserted and the conversion
  // covers this report and not text the caller already had.
  std::string report;
  std::vector<RunInput> inputs;
  NamedInputs named;
  const int exit_code = Check(host, &report, inputs, &named);
  // The run would write nothing to a standard error that is one of its inputs,
  // and neither does the check.
  if (std::optional<std::string_view> input = SettleStandardError(host, named)) {
    const std::string said = "\nStandard error\n  it is " + std::string(*input) +
                             ", which the run reads: a run writes no console text and no "
                             "diagnostic there\n";
    // The section goes in front of Result, which stays last. Checks that end early, as without a
    // clsc.cfg, have no Result section, and then it goes at the end.
    const size_t result = report.rfind("\nResult\n");
    report.insert(result == std::string::npos ? report.size() : result, said);
  }
  *out += TerminalText(report);
  // Must follow Check, which fills inputs. It is done whatever the exit code, because the caller
  // has a report to print in either case.
  if (standard_output != nullptr) *standard_output = RefusalOf(inputs, StandardOutputFile(host));
  return exit_code;
}

}  // namespace callerscope
