#include "app/check.h"

#include <cstdio>
#include <optional>
#include <vector>

#include "app/config_file.h"
#include "app/diagnostics.h"
#include "app/run_files.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "userbase/records.h"

namespace callerscope {
namespace {

constexpr const char* kSettingNames[] = {
    "SysopName",    "BbsName",      "SortMode",     "NewUserDays",  "SystemPath",
    "AllCardsFile", "NewCardsFile", "AllLinesFile", "NewLinesFile", "DateFormat"};

std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  quoted.append(text);
  quoted += '"';
  return quoted;
}

bool EndsWithBlank(std::string_view text) { return !text.empty() && text.back() == ' '; }

// What a setting means to the run, after its quoted text.
std::string Meaning(int line, std::string_view text, const Settings& settings,
                    std::vector<std::string>* warnings) {
  switch (line) {
    case 1:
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
      ParseNewUserDays(text, &is_number);
      if (!is_number) {
        warnings->push_back(
            "not a number (leading blanks, a sign, digits or $ and hex digits, nothing "
            "after): read as 0, so no user is new");
      }
      return std::to_string(settings.NewUserDays) + " days";
    }
    case 5:
      if (EndsWithBlank(text)) {
        warnings->push_back("the path ends with a blank, which is part of the directory's name");
      }
      return "the directory " + HostPath(settings.SystemPath);
    case 6:
    case 7:
    case 8:
    case 9:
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

void AppendReport(const RunError& error, const RunContext& context, std::string* out) {
  *out += "  " + ReportText(error) + "\n";
  std::string diagnostic = RunErrorDiagnostic(error, context);
  *out += "  " + diagnostic.substr(diagnostic.find(' ') + 1) + "\n";  // without "callerscope: "
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

}  // namespace

int CheckConfiguration(Host& host, std::string* out) {
  *out += "Configuration\n";
  const ConfigSearch search = FindConfigFile(host);
  for (const ConfigSearch::Place& place : search.passed_over) {
    *out += "  passed over " + place.path + " (" + place.why + ")\n";
  }
  if (search.path.empty()) {
    *out += "  no clsc.cfg found: a run ends with exit code 1\n";
    return 1;
  }
  *out += "  found " + search.host_path + "\n";

  RunContext context;
  context.config_path = search.host_path;
  std::unique_ptr<ReadableFile> config_file;
  std::string text;
  try {
    text = ReadConfigText(host, search.host_path, &config_file);
  } catch (const RunError& error) {
    AppendReport(error, context, out);
    return error.number;
  }
  const ConfigLines lines = SplitConfigLines(text);
  context.settings = SettingsFromLines(lines);
  const Settings& settings = *context.settings;

  *out += "\nSettings\n";
  for (int line = 1; line <= 10; ++line) {
    std::vector<std::string> warnings;
    const std::string_view value = lines[line - 1];
    const std::string meaning = Meaning(line, value, settings, &warnings);
    char head[32];
    std::snprintf(head, sizeof head, "  %2d %-13s ", line, kSettingNames[line - 1]);
    *out += head + Quoted(value) + (meaning.empty() ? "" : ": " + meaning) + "\n";
    for (const std::string& warning : warnings) *out += "     warning: " + warning + "\n";
  }

  *out += "\nUser files\n";
  for (std::string_view name : {"USERS.BBS", "USERSPB.BBS"}) {
    std::string why;
    if (!FileExists(host, settings.SystemPath + Lower(name), &why)) {
      *out += "  " + std::string(name) + " not found: " + why + ": a run ends with exit code 2\n";
      return 2;
    }
  }
  RecordFile users, userspb;
  try {
    users = OpenRecordFile(host.files, host.paths, settings.SystemPath + "users.bbs",
                           users_layout::kRecordSize, FileId::kUsers);
    userspb = OpenRecordFile(host.files, host.paths, settings.SystemPath + "userspb.bbs",
                             userspb_layout::kRecordSize, FileId::kUsersPb);
  } catch (const RunError& error) {
    AppendReport(error, context, out);
    return error.number;
  }
  const uint64_t user_count = users.size() / users_layout::kRecordSize;
  const uint64_t userspb_count = userspb.size() / userspb_layout::kRecordSize;
  *out += "  USERS.BBS   " + users.path() + ": " + std::to_string(user_count) + " records\n";
  *out += "  USERSPB.BBS " + userspb.path() + ": " + std::to_string(userspb_count) + " records\n";
  if (userspb_count < std::min<uint64_t>(user_count, 65535)) {
    *out +=
        "     warning: USERSPB.BBS holds fewer records than USERS.BBS: a run ends with "
        "Runtime error 100 at 0003:0003.\n";
  }
  const RunInput inputs[] = {
      InputAt(host, "the clsc.cfg in use", config_file->identity(), search.host_path),
      InputAt(host, "USERS.BBS", users.identity(), users.path()),
      InputAt(host, "USERSPB.BBS", userspb.identity(), userspb.path())};

  *out += "\nLists\n";
  struct Planned {
    ListKind kind;
    std::string host_path;
    std::optional<FileIdentity> identity;  // none: to be created
  };
  std::vector<Planned> planned;
  std::optional<RunError> first_refusal;
  for (ListKind kind : kListKinds) {
    const std::string& path = ListPath(settings, kind);
    char head[32];
    std::snprintf(head, sizeof head, "  %2d %-9s ", ConfigLineOf(kind),
                  std::string(ListName(kind)).c_str());
    *out += head;
    if (path.empty()) {
      *out += "the standard output\n";
      continue;
    }
    ListTarget target;
    std::optional<FileIdentity> identity;
    HostStatus status = LocateList(host, path, &target);
    const std::string& host_path = target.host_path;
    if (status.ok()) status = host.files.Identify(host_path, &identity);
    if (status.ok()) status = RefusalOf(inputs, identity, &target);
    EntryKind entry = EntryKind::kMissing;
    if (status.ok()) status = host.files.Lookup(host_path, &entry);
    if (status.ok() && entry == EntryKind::kDirectory) {
      status = {kErrorAccess, "is a directory"};
    }
    if (!status.ok()) {
      const RunError error(status.error, FileIdOf(kind), FileOp::kOpen, host_path, status.reason);
      *out += host_path + ": refused\n";
      if (entry == EntryKind::kDirectory) {
        *out += "     warning: line " + std::to_string(ConfigLineOf(kind)) +
                " names a directory, which a list cannot replace\n";
      }
      AppendReport(error, context, out);
      if (!first_refusal) first_refusal = error;
      continue;
    }
    // A file an earlier list opens, or is about to create under a name that
    // matches ignoring case, is shared with it.
    const Planned* shared = nullptr;
    for (const Planned& earlier : planned) {
      const bool same = identity
                            ? earlier.identity == identity
                            : !earlier.identity && Lower(earlier.host_path) == Lower(host_path);
      if (same && shared == nullptr) shared = &earlier;
    }
    if (shared != nullptr) {
      *out += host_path + ": shared with line " + std::to_string(ConfigLineOf(shared->kind)) +
              ", " + std::string(ListName(shared->kind)) + "\n";
      continue;
    }
    *out += host_path + (identity ? ": replaced\n" : ": created\n");
    planned.push_back({kind, host_path, identity});
  }

  *out += "\nResult\n";
  if (first_refusal) {
    *out += "  a run ends with " + ReportText(*first_refusal) + "\n";
    return first_refusal->number;
  }
  *out += "  a run would start\n";
  return 0;
}

}  // namespace callerscope
