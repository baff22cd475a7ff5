#include "app/diagnostics.h"

#include <cstdio>
#include <optional>

#include "app/list_plan.h"
#include "platform/cp437.h"
#include "userbase/user_files.h"

namespace callerscope {
namespace {

constexpr std::string_view kPrefix = "callerscope: ";

// A path, a value from clsc.cfg or the host's words (which may hold a path), as
// code page 437 shown in UTF-8: every byte outside printable ASCII is its glyph,
// so that none acts on a terminal, and a line end in a name cannot split the line.
std::string Shown(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (char c : text) {
    if (c >= 0x20 && c < 0x7F) {
      shown += c;
    } else {
      AppendGlyph(shown, static_cast<uint8_t>(c));
    }
  }
  return shown;
}

std::string Quoted(std::string_view text) { return "\"" + Shown(text) + '"'; }

// The file's name as the sysop knows it, and the list it is, if it is one.
struct FileOrigin {
  std::string name;
  std::optional<ListKind> list;
};

FileOrigin OriginOf(ReportFile file) {
  if (std::optional<ListKind> kind = ListKindOf(file)) {
    return {"the " + std::string(ListName(*kind)) + " list", kind};
  }
  switch (file) {
    case ReportFile::kConfig:
      return {"clsc.cfg", std::nullopt};
    case ReportFile::kUsers:
      return {std::string(kUsersReportName), std::nullopt};
    case ReportFile::kUsersPb:
      return {std::string(kUsersPbReportName), std::nullopt};
    default:
      return {"a file", std::nullopt};
  }
}

std::string_view Verb(ReportOp op, bool list) {
  switch (op) {
    case ReportOp::kOpen:
      return list ? "create" : "open";
    case ReportOp::kSeek:
      return "position in";
    case ReportOp::kRead:
      return "read";
    case ReportOp::kWrite:
      return "write";
    case ReportOp::kClose:
      return "close";
    case ReportOp::kNone:
      break;
  }
  return "use";
}

std::string LineOf(int line, const RunContext& context) {
  return "line " + std::to_string(line) + " of " + Shown(context.config_path);
}

// "line 5 of C, SystemPath "S"".
std::string SystemPathOrigin(const RunContext& context) {
  std::string origin = LineOf(5, context);
  if (context.settings) origin += ", SystemPath " + Quoted(context.settings->SystemPath);
  return origin;
}

// "line 6 of C, "lists/ALL.TXT"".
std::string ListOrigin(ListKind kind, const RunContext& context) {
  std::string origin = LineOf(ConfigLineOf(kind), context);
  if (!context.settings) return origin;
  const std::string& path = ListPath(*context.settings, kind);
  return origin + (path.empty() ? ", empty: the standard output" : ", " + Quoted(path));
}

}  // namespace

std::string NoConfigDiagnostic(const ConfigSearch& search) {
  std::string line(kPrefix);
  line += "no clsc.cfg found; looked at ";
  for (size_t i = 0; i < search.passed_over.size(); ++i) {
    if (i > 0) line += ", ";
    const ConfigSearch::Place& place = search.passed_over[i];
    line += (place.path.empty() ? std::string("(an empty path)") : Shown(place.path)) + " (" +
            place.why + ")";
  }
  return line;
}

std::string UserFileMissingDiagnostic(std::string_view file_name, std::string_view why,
                                      const RunContext& context) {
  std::string line(kPrefix);
  line.append(file_name);
  line += " not found: ";
  line += Shown(why);  // the host path and the host's words
  return line + " (" + SystemPathOrigin(context) + ")";
}

std::string RunErrorDiagnostic(const RunError& error, const RunContext& context) {
  const FileOrigin origin = OriginOf(error.file);
  char number[8];
  std::snprintf(number, sizeof number, "%03d", error.number % 1000);
  std::string line(kPrefix);
  line += "runtime error ";
  line += number;
  line += ": cannot ";
  line.append(Verb(error.op, origin.list.has_value()));
  line += ' ';
  line += origin.name;
  line += ' ';
  line += error.path.empty() ? std::string("(no path)") : Shown(error.path);
  if (origin.list) {
    line += " (" + ListOrigin(*origin.list, context) + ")";
  } else if (error.file == ReportFile::kUsers || error.file == ReportFile::kUsersPb) {
    line += " (" + SystemPathOrigin(context) + ")";
  }
  if (!error.reason.empty()) line += ": " + Shown(error.reason);  // it may hold a path
  return line;
}

}  // namespace callerscope
