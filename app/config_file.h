// The ten lines of clsc.cfg: where the file is found and how it is read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/host.h"

namespace callerscope {

inline constexpr std::string_view kConfigFileName = "clsc.cfg";

struct Settings {
  std::string SysopName;     // line 1
  std::string BbsName;       // line 2
  char SortMode = '\0';      // first character of line 3; '\0' when empty
  int16_t NewUserDays = 0;   // line 4
  std::string SystemPath;    // line 5, ending with a backslash
  std::string AllCardsFile;  // line 6; empty means standard output
  std::string NewCardsFile;  // line 7
  std::string AllLinesFile;  // line 8
  std::string NewLinesFile;  // line 9
  char DateFormat = '\0';    // first character of line 10
};

// The path of the configuration file: clsc.cfg in the current directory, else the
// first candidate along PATH that exists and is no directory; empty when none is.
std::string FindConfigFile(const Host& host);

// The settings from the bytes of a configuration file. Lines end at CR LF, CR or
// LF; Ctrl-Z ends the text; 255 characters of a line count; missing lines are empty.
Settings ParseSettings(std::string_view content);

// Reads the file at `config_path`. Throws at (clsc.cfg, open/read/close).
Settings ReadSettings(const Host& host, std::string_view config_path);

// Line 4's number rules: optional leading blanks, a sign, decimal digits or "$" and
// hexadecimal digits, nothing after; the low 16 bits of the value. Else 0.
int16_t ParseNewUserDays(std::string_view line);

}  // namespace callerscope
