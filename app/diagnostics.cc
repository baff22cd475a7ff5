#include "app/diagnostics.h"

#include <cstdio>
#include <optional>

#include "app/list_plan.h"
#include "platform/cp437.h"
#include "userbase/user_files.h"

namespace callerscope {
namespace {

constexpr std::string_view kPrefix = "callerscope: ";

// The line, built of code page 437 bytes, as it is shown: every byte outside
// printable ASCII as its glyph in UTF-8, so that none acts on a terminal, and a
// line end in a name cannot split the line. The fixed words are ASCII; paths,
// values from clsc.cfg and the host's words (which may hold a path) go into the
// line as they are and are converted here, once.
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

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + '"'; }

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
  return "line " + std::to_string(line) + " of " + context.config_path;
}

// "line 5 of C, SystemPath "S"", with line 5 as written.
std::string SystemPathOrigin(const RunContext& context) {
  std::string origin = LineOf(5, context);
  if (!context.settings) return origin;
  const std::string& line = context.settings->SystemPathLine;
  return origin +
         (line.empty() ? ", SystemPath empty: the root directory" : ", SystemPath " + Quoted(line));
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
    line +=
        (place.path.empty() ? std::string("(an empty path)") : place.path) + " (" + place.why + ")";
  }
  return Shown(line);
}

std::string UserFileMissingDiagnostic(std::string_view file_name, std::string_view why,
                                      const RunContext& context) {
  std::string line(kPrefix);
  line.append(file_name);
  line += " not found: ";
  line.append(why);  // the host path and the host's words
  return Shown(line + " (" + SystemPathOrigin(context) + ")");
}

std::string RunErrorDiagnostic(const RunError& error, const RunContext& context) {
  return Shown(std::string(kPrefix) + RunErrorText(error, context));
}

std::string RunErrorText(const RunError& error, const RunContext& context) {
  const FileOrigin origin = OriginOf(error.file);
  char number[8];
  std::snprintf(number, sizeof number, "%03d", error.number % 1000);
  std::string line;
  line += "runtime error ";
  line += number;
  line += ": cannot ";
  line.append(Verb(error.op, origin.list.has_value()));
  line += ' ';
  line += origin.name;
  line += ' ';
  line += error.path.empty() ? std::string("(no path)") : error.path;
  if (origin.list) {
    line += " (" + ListOrigin(*origin.list, context) + ")";
  } else if (error.file == ReportFile::kUsers || error.file == ReportFile::kUsersPb) {
    line += " (" + SystemPathOrigin(context) + ")";
  }
  if (!error.reason.empty()) line += ": " + error.reason;  // it may hold a path
  return line;
}

}  // namespace callerscope
