// The ten lines of clsc.cfg: where the file is found and how it is read.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"
#include "platform/paths.h"
#include "userbase/dates.h"
#include "userbase/list_order.h"

namespace callerscope {

inline constexpr std::string_view kConfigFileName = "clsc.cfg";

struct Settings {
  std::string SysopName;                                    // line 1
  std::string BbsName;                                      // line 2
  callerscope::SortMode SortMode = SortMode::kBySurname;    // line 3: "1" or anything else
  int16_t NewUserDays = 0;                                  // line 4
  std::string SystemPath;                                   // line 5, ending with a backslash
  std::string SystemPathLine;                               // line 5 as written, for messages
  std::string AllCardsFile;                                 // line 6; empty means standard output
  std::string NewCardsFile;                                 // line 7
  std::string AllLinesFile;                                 // line 8
  std::string NewLinesFile;                                 // line 9
  callerscope::DateFormat DateFormat = DateFormat::kOther;  // line 10: "1", "2" or other
};

// Where the configuration search looked and what it found.
struct ConfigSearch {
  struct Place {
    std::string path;  // the host path looked at
    std::string why;   // why it was passed over
  };
  std::string path;                // the candidate found, as tried; empty when none was
  std::string host_path;           // the host path it resolved to
  std::vector<Place> passed_over;  // every place looked at before it, in order
  Resolution resolution;           // where the candidate found leads
};

// clsc.cfg in the current directory, else the first candidate along PATH that is a
// regular file. Anything else there (a directory, a device, a path that does not
// resolve) is passed over; a candidate that the trust rules refuse (a link they
// do not follow, a directory someone else may change in a run of root's) is
// found, and its read refuses it. A lookup that the user's break ended throws
// UserBreak.
ConfigSearch FindConfigFile(const Host& host);

// The ten lines of a configuration file's bytes. Lines end at CR LF, CR or LF;
// Ctrl-Z ends the text; 255 characters of a line count; missing lines are empty.
using ConfigLines = std::array<std::string_view, 10>;
ConfigLines SplitConfigLines(std::string_view content);

// The settings the lines give.
Settings SettingsFromLines(const ConfigLines& lines);
Settings ParseSettings(std::string_view content);  // SettingsFromLines(SplitConfigLines(content))

// Reads the regular file the search found up to its tenth line end, a Ctrl-Z or
// 1 MiB, whichever comes first, and leaves it open in `file`: the run keeps it
// open until its lists are created, so that its identity stays its own. In a run
// of root's it must be root's, with one link, and writable by no one else.
// Throws at (clsc.cfg, open/read).
std::string ReadConfigText(const Host& host, const ConfigSearch& search,
                           std::unique_ptr<ReadableFile>* file);
Settings ReadSettings(const Host& host, const ConfigSearch& search,
                      std::unique_ptr<ReadableFile>* file);
// The same for the file at the host path `host_path`.
Settings ReadSettings(const Host& host, const std::string& host_path,
                      std::unique_ptr<ReadableFile>* file);

// Closes the configuration file. Throws at (clsc.cfg, close).
void CloseConfigFile(std::unique_ptr<ReadableFile> file, const std::string& host_path);

// Line 4's number rules: optional leading blanks, a sign, decimal digits or "$" and
// hexadecimal digits, nothing after; the low 16 bits of the value. Else 0, and
// `is_number`, when given, says which.
int16_t ParseNewUserDays(std::string_view line, bool* is_number = nullptr);

}  // namespace callerscope
