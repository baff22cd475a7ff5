// Test support for whole runs: a temporary board directory, its configuration and
// user files, and an in-process run with a fixed clock and a model-only console.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "lists/list_kind.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "testing/fixed_clock.h"
#include "testing/text_lines.h"
#include "tools/record_writer.h"
#include "userbase/user_files.h"

namespace callerscope {

// A fresh directory under the system's temporary directory, removed at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
bool PathExists(const std::string& path);
void MakeDirectory(const std::string& path);

// The user files under `system_path` on the host's own file system.
UserFiles OpenHostUserFiles(std::string_view system_path);

// Ten configuration lines joined with CR LF.
std::string ConfigText(const std::vector<std::string>& lines);

struct RunResult {
  int exit_code = -1;
  std::string standard_output;
  std::string diagnostic;  // what the run wrote to standard error itself
};

// A board in a temporary directory: `dir()/bbs` holds USERS.BBS and USERSPB.BBS,
// `dir()/lists` the four lists, `dir()/clsc.cfg` the configuration.
class BoardFixture {
 public:
  BoardFixture();

  const TempDir& dir() const { return dir_; }
  std::string bbs_dir() const { return dir_ / "bbs"; }
  std::string users_path() const { return bbs_dir() + "/USERS.BBS"; }
  std::string userspb_path() const { return bbs_dir() + "/USERSPB.BBS"; }
  std::string list_path(ListKind kind) const;  // dir()/lists/ALLCARDS.TXT ...

  // The configuration of the board, ten lines: the standard one until changed.
  std::vector<std::string> config_lines;
  void ResetConfig();  // back to the standard configuration
  // The configuration line (6 to 9) that names where the list of `kind` goes.
  void SetListPath(ListKind kind, const std::string& path);
  void WriteConfig();
  void WriteConfig(const std::string& bytes);

  void WriteUsers(const std::vector<UserFields>& users);
  void TruncateUsersPb(size_t records);  // keep only the first `records` records

  // Runs in-process with the working directory `dir()` and the given clock.
  RunResult Run(LocalTime now = kRunNow, std::optional<std::string> path_variable = std::nullopt);
  // How the host of Run makes new files (the named way of a host without O_TMPFILE).
  NewFileOptions new_file_options;

  std::string List(ListKind kind) const { return ReadFileBytes(list_path(kind)); }
  const Console& console() const { return console_; }

 private:
  TempDir dir_;
  Console console_;
};

}  // namespace callerscope
