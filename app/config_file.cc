/*
 * Finds clsc.cfg, reads it and turns its ten lines into settings. FindConfigFile picks the file
 * and keeps how it was resolved; ReadConfigText opens it from that resolution, checks its
 * ownership in a run of root's and returns no more text than the ten lines need. SplitConfigLines
 * and SettingsFromLines then work on the text alone and accept any content, with defaults for
 * missing or odd lines. Failures of the file itself are thrown as run errors. The opened file is
 * handed to the caller, who closes it with CloseConfigFile.
 */
#include "app/config_file.h"

#include <algorithm>
#include <array>
#include <memory>

#include "platform/paths.h"
#include "platform/record_file.h"
#include "platform/user_break.h"
#include "userbase/run_error.h"

namespace callerscope {
namespace {

constexpr char kCtrlZ = 26;
// The rest of a longer line is dropped; it does not spill into the next setting.
constexpr size_t kMaxLine = 255;
constexpr size_t kLineCount = 10;
// Bounds the memory used for a file that has neither ten line ends nor a Ctrl-Z: reading stops at
// 1,048,576 bytes.
constexpr size_t kMaxConfigBytes = size_t{1} << 20;

// Gives up to 15 whatever the base in use, so the caller must also reject digits not below its
// base.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

// The first candidate that is a regular file, or a link the rules refuse, ends the search. An
// empty path in the result means none was found; passed_over then tells why for each place.
ConfigSearch FindConfigFile(const Host& host) {
  ConfigSearch search;
  for (std::string& candidate :
       ConfigCandidates(host.path_variable.value_or(""), host.paths.list_separator(),
                        host.paths.dir_separator(), kConfigFileName)) {
    Resolution resolution;
    const HostStatus status = host.paths.Resolve(candidate, &resolution);
    // Comes before the status is judged, or a break by the user would look like one more place
    // without the file.
    if (status.interrupted) ThrowUserBreak();  // a lookup the break ended
    const EntryKind kind = resolution.entry.kind;
    // A link the rules refuse may lead to a clsc.cfg: it is refused, not passed over.
    const bool refused = !resolution.unfollowed.ok();
    if ((status.ok() && kind == EntryKind::kRegular) || refused) {
      search.path = std::move(candidate);
      // Copied before the next line moves the resolution away.
      search.host_path = resolution.host_path;
      search.resolution = std::move(resolution);
      return search;
    }
    // A failed lookup is explained by its own reason, because the kind of entry says nothing
    // useful then.
    std::string why = !status.ok()                    ? status.reason
                      : kind == EntryKind::kMissing   ? "no such file"
                      : kind == EntryKind::kDirectory ? "is a directory"
                                                      : "not a regular file";
    search.passed_over.push_back({std::move(resolution.host_path), std::move(why)});
  }
  return search;
}

// Reads blanks, a sign, an optional $ for hexadecimal, then digits up to the end of the line.
// "$1E" gives 30, and "-5" gives -5. Anything else gives 0, and is_number, which may be null, is
// what tells that from a real 0.
int16_t ParseNewUserDays(std::string_view line, bool* is_number) {
  // Set first, so that each early return below reports that the text was no number.
  if (is_number != nullptr) *is_number = false;
  size_t i = 0;
  while (i < line.size() && line[i] == ' ') ++i;
  bool negative = false;
  // The index moves past either sign, but negative becomes true for a minus alone.
  if (i < line.size() && (line[i] == '+' || line[i] == '-')) negative = line[i++] == '-';
  int base = 10;
  if (i < line.size() && line[i] == '$') {
    base = 16;
    ++i;
  }
  // Catches an empty line as well as a sign or $ with no digits after it.
  if (i == line.size()) return 0;
  // Only the low 16 bits of the value are kept, so the arithmetic may wrap.
  uint16_t value = 0;
  for (; i < line.size(); ++i) {
    int digit = HexDigit(line[i]);
    // A blank after the digits has no digit value and ends here, so "30 " is 0. In base 10 the
    // letter A gives 10 and is refused by the second test.
    if (digit < 0 || digit >= base) return 0;
    // The product is computed as int and cannot overflow there; the cast then keeps the low 16
    // bits.
    value = static_cast<uint16_t>(value * base + digit);
  }
  if (negative) value = static_cast<uint16_t>(0u - value);
  if (is_number != nullptr) *is_number = true;
  // Values above 32767 come out negative: "40000" becomes 40000 - 65536 = -25536.
  return static_cast<int16_t>(value);
}

// Takes CR LF, a lone CR or a lone LF as a line end and ignores whatever follows a Ctrl-Z or the
// tenth line.
ConfigLines SplitConfigLines(std::string_view content) {
  if (size_t end = content.find(kCtrlZ); end != std::string_view::npos) {
    content = content.substr(0, end);
  }
  // The braces make all ten lines empty, so lines the text does not reach need no further care.
  ConfigLines lines{};
  for (size_t n = 0; n < kLineCount && !content.empty(); ++n) {
    size_t end = content.find_first_of("\r\n");
    // With no line end left, end is npos and the first substr takes the rest of the text.
    lines[n] = content.substr(0, end).substr(0, kMaxLine);
    if (end == std::string_view::npos) break;
    size_t next = end + 1;
    // Takes the LF of a pair along with its CR, or each such file would show an empty line after
    // every setting. "J\r\rB" does give an empty second line.
    if (content[end] == '\r' && next < content.size() && content[next] == '\n') ++next;
    content.remove_prefix(next);
  }
  return lines;
}

Settings ParseSettings(std::string_view content) {
  return SettingsFromLines(SplitConfigLines(content));
}

// Accepts any text in any line, so there is no error to report; the dry check warns of the
// surprising values.
Settings SettingsFromLines(const ConfigLines& lines) {
  Settings settings;
  settings.SysopName = lines[0];
  settings.BbsName = lines[1];
  // Only the first character of these two lines counts.
  settings.SortMode = lines[2].starts_with('1') ? SortMode::kRecordOrder : SortMode::kBySurname;
  settings.NewUserDays = ParseNewUserDays(lines[3]);
  // The line is kept as written beside SystemPath, which gets a closing backslash so that a file
  // name can be appended directly: "bbs" becomes "bbs\".
  settings.SystemPathLine = lines[4];
  settings.SystemPath = lines[4];
  if (settings.SystemPath.empty() || settings.SystemPath.back() != '\\') {
    settings.SystemPath += '\\';
  }
  settings.AllCardsFile = lines[5];
  settings.NewCardsFile = lines[6];
  settings.AllLinesFile = lines[7];
  settings.NewLinesFile = lines[8];
  // As "10" starts with a 1, it counts as 1; an empty line becomes kOther.
  settings.DateFormat = lines[9].starts_with('1')   ? DateFormat::kDayMonthYear
                        : lines[9].starts_with('2') ? DateFormat::kMonthDayYear
                                                    : DateFormat::kOther;
  return settings;
}

namespace {

// In a run of root's, a clsc.cfg that someone else may change steers root's
// writes: it must be root's, with one name, and writable by no one else.
HostStatus RootsOwn(const Host& host, const EntryInfo& config) {
  const std::optional<uint32_t> user = host.files.user();
  // Runs of other users, and hosts that report no user, skip the rules below.
  if (!user || *user != 0) return {};
  std::string why;
  // Just the first reason found is given, so correcting it may bring up the next one.
  if (config.owner != 0) {
    why = "belongs to " + host.files.UserName(config.owner);
  } else if (config.links > 1) {
    why = "has " + std::to_string(config.links) + " hard links";
  } else if ((config.mode & 022) != 0) {
    // The mask 022 picks the write bits of group and others: 0664 leaves 020 and is refused, 0644
    // leaves 0 and passes.
    why = "may be written by " + WhoMayWrite(host.files, config);
  } else {
    return {};
  }
  return {kErrorAccess, "it " + why +
                            ", and a run of root's reads only a clsc.cfg of root's with one "
                            "name that no one else may write: run Callerscope as the board's "
                            "own user (for example from that user's crontab), or make clsc.cfg "
                            "and its directories root's and writable by no one else"};
}

}  // namespace

// Returns the bytes up to and including the Ctrl-Z or the tenth line end. On success the open file
// goes to opened; when an error is thrown, opened is left as it was.
std::string ReadConfigText(const Host& host, const ConfigSearch& search,
                           std::unique_ptr<ReadableFile>* opened) {
  const std::string& host_path = search.host_path;
  std::unique_ptr<ReadableFile> file;
  // Without a resolved directory there is nothing to open, and the reason kept in unfollowed
  // becomes the error.
  HostStatus status = search.resolution.directory ? OpenResolved(search.resolution, &file)
                                                  : search.resolution.unfollowed;
  // Looks at the file that was opened and not at its path again, so the answer is about the very
  // file whose text is read next.
  if (status.ok()) status = RootsOwn(host, file->info());
  if (!status.ok()) ThrowRunError(status, ReportFile::kConfig, ReportOp::kOpen, host_path);
  std::string content;
  size_t line_ends = 0;
  bool ended = false;
  while (!ended && content.size() < kMaxConfigBytes) {
    uint8_t chunk[4096];
    // Cuts the last read down so that the content ends exactly at the limit.
    const size_t want = std::min(sizeof chunk, kMaxConfigBytes - content.size());
    size_t got = 0;
    // The length of the content serves as the file offset. That holds because each byte read is
    // appended until the loop ends, so bytes must not be skipped here.
    if (HostStatus status = file->ReadAt(content.size(), std::span(chunk, want), &got);
        !status.ok()) {
      // Other failures are all reported as a read error, while an interruption keeps its own
      // status.
      if (!status.interrupted) status.error = kErrorRead;
      ThrowRunError(status, ReportFile::kConfig, ReportOp::kRead, host_path);
    }
    if (got == 0) break;
    // Nothing past the tenth line end or a Ctrl-Z is read.
    for (size_t i = 0; i < got && !ended; ++i) {
      const char c = static_cast<char>(chunk[i]);
      // A CR LF pair counts at its CR, and looking back at the content also works when the pair is
      // split between two chunks. If the tenth line ends in CR LF, its LF is therefore left out,
      // which the code that splits the lines allows for.
      const bool line_end = c == '\r' || (c == '\n' && (content.empty() || content.back() != '\r'));
      content += c;
      // The Ctrl-Z itself stays in the text; SplitConfigLines cuts it off.
      if (c == kCtrlZ || (line_end && ++line_ends == kLineCount)) ended = true;
    }
  }
  *opened = std::move(file);
  return content;
}

Settings ReadSettings(const Host& host, const ConfigSearch& search,
                      std::unique_ptr<ReadableFile>* file) {
  return ParseSettings(ReadConfigText(host, search, file));
}

// For a path that is already known, without a search. It fills a ConfigSearch by hand so that
// opening, the check for root and reading are the same as for a file that was found.
Settings ReadSettings(const Host& host, const std::string& host_path,
                      std::unique_ptr<ReadableFile>* file) {
  ConfigSearch search;
  search.path = search.host_path = host_path;
  if (HostStatus status = host.paths.Resolve(host_path, &search.resolution); !status.ok()) {
    ThrowRunError(status, ReportFile::kConfig, ReportOp::kOpen, search.resolution.host_path);
  }
  return ReadSettings(host, search, file);
}

// Takes ownership, so the file is gone afterwards even if closing fails and the error is thrown.
// The pointer must not be null.
void CloseConfigFile(std::unique_ptr<ReadableFile> file, const std::string& host_path) {
  if (HostStatus status = file->Close(); !status.ok()) {
    ThrowRunError(status, ReportFile::kConfig, ReportOp::kClose, host_path);
  }
}

}  // namespace callerscope
