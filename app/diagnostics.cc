#include "app/diagnostics.h"

#include <cstdio>

namespace callerscope {
namespace {

constexpr std::string_view kPrefix = "callerscope: ";

std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  quoted.append(text);
  quoted += '"';
  return quoted;
}

// The file's name as the sysop knows it, and the line of clsc.cfg it comes from.
struct FileOrigin {
  std::string_view name;
  int line;  // of clsc.cfg; 0 for clsc.cfg itself
};

FileOrigin OriginOf(FileId file) {
  switch (file) {
    case FileId::kConfig:
      return {"clsc.cfg", 0};
    case FileId::kUsers:
      return {"USERS.BBS", 5};
    case FileId::kUsersPb:
      return {"USERSPB.BBS", 5};
    case FileId::kAllCards:
      return {"the AllCards list", 6};
    case FileId::kNewCards:
      return {"the NewCards list", 7};
    case FileId::kAllLines:
      return {"the AllLines list", 8};
    case FileId::kNewLines:
      return {"the NewLines list", 9};
    case FileId::kNone:
      break;
  }
  return {"a file", 0};
}

std::string_view Verb(FileOp op, bool list) {
  switch (op) {
    case FileOp::kOpen:
      return list ? "create" : "open";
    case FileOp::kSeek:
      return "position in";
    case FileOp::kRead:
      return "read";
    case FileOp::kWrite:
      return "write";
    case FileOp::kClose:
      return "close";
    case FileOp::kNone:
      break;
  }
  return "use";
}

const std::string* ListLine(const Settings& settings, int line) {
  switch (line) {
    case 6:
      return &settings.AllCardsFile;
    case 7:
      return &settings.NewCardsFile;
    case 8:
      return &settings.AllLinesFile;
    case 9:
      return &settings.NewLinesFile;
    default:
      return nullptr;
  }
}

// "line 5 of C, SystemPath "S"" or "line 6 of C, "lists/ALL.TXT"".
std::string LineOrigin(int line, const RunContext& context) {
  std::string origin = "line " + std::to_string(line) + " of " + context.config_path;
  if (!context.settings) return origin;
  if (line == 5) return origin + ", SystemPath " + Quoted(context.settings->SystemPath);
  if (const std::string* path = ListLine(*context.settings, line)) {
    return origin + (path->empty() ? ", empty: the standard output" : ", " + Quoted(*path));
  }
  return origin;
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
  return line + "\n";
}

std::string UserFileMissingDiagnostic(std::string_view file_name, std::string_view why,
                                      const RunContext& context) {
  std::string line(kPrefix);
  line.append(file_name);
  line += " not found: ";
  line.append(why);
  return line + " (" + LineOrigin(5, context) + ")\n";
}

std::string RunErrorDiagnostic(const RunError& error, const RunContext& context) {
  const FileOrigin origin = OriginOf(error.file);
  char number[8];
  std::snprintf(number, sizeof number, "%03d", error.number % 1000);
  std::string line(kPrefix);
  line += "runtime error ";
  line += number;
  line += ": cannot ";
  line.append(Verb(error.op, origin.line >= 6));
  line += ' ';
  line.append(origin.name);
  line += ' ';
  line += error.path.empty() ? std::string("(no path)") : error.path;
  if (origin.line > 0) line += " (" + LineOrigin(origin.line, context) + ")";
  if (!error.reason.empty()) line += ": " + error.reason;
  return line + "\n";
}

}  // namespace callerscope
