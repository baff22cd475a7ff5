/*
 * Gives tests a temporary directory, byte-exact file helpers and a board on the real file system.
 * The fixture's constructor makes the directories and fills the configuration lines in memory; the
 * configuration and user files appear only when a test calls the write methods. Run then drives
 * the program inside this process, with host files standing in for its standard streams, and
 * returns their contents with the exit code.
 */
#include "tests/support/run_fixture.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "app/run_driver.h"
#include "platform/host.h"
#include "testing/boards.h"
#include "testing/fixed_clock.h"

namespace callerscope {

// A name already taken makes create_directory return false, and the next random name is tried;
// after 100 failures the constructor throws.
TempDir::TempDir() {
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, "callerscope-%08x", static_cast<unsigned>(random()));
    std::error_code error;
    if (std::filesystem::create_directory(base / name, error)) {
      path_ = (base / name).string();
      // Writable by its owner alone, whatever the umask: a run of root's works
      // only in directories no one else may change.
      std::filesystem::permissions(path_, std::filesystem::perms(0755), error);
      return;
    }
  }
  throw std::runtime_error("cannot create a directory in " + base.string());
}

// A test may have taken the owner's rights from the directory, so they are added back before the
// removal. Errors are ignored, because a destructor must not throw.
TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

// A file that cannot be opened gives an empty string, just as an empty file does. Binary mode
// keeps CR LF as it stands on every host.
std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

bool PathExists(const std::string& path) { return std::filesystem::exists(path); }

// An existing directory is accepted and gets the mode too; parents created on the way keep their
// default one.
void MakeDirectory(const std::string& path) {
  std::filesystem::create_directories(path);
  std::filesystem::permissions(path, std::filesystem::perms(0755));
}

UserFiles OpenHostUserFiles(std::string_view system_path) {
  std::unique_ptr<FileSystem> files = NewHostFileSystem();
  std::unique_ptr<PathRules> paths = NewHostPathRules(*files);
  return OpenUserFiles(*paths, system_path);
}

std::string ConfigText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

BoardFixture::BoardFixture() {
  MakeDirectory(bbs_dir());
  MakeDirectory(dir_ / "lists");
  ResetConfig();
}

void BoardFixture::ResetConfig() {
  config_lines = {"Jane Doe",
                  "Harbour Lights BBS",
                  "2",
                  "30",
                  bbs_dir(),
                  list_path(ListKind::kAllCards),
                  list_path(ListKind::kNewCards),
                  list_path(ListKind::kAllLines),
                  list_path(ListKind::kNewLines),
                  "1"};
}

std::string BoardFixture::list_path(ListKind kind) const {
  return dir_ / ("lists/" + ListFileName(kind));
}

void BoardFixture::SetListPath(ListKind kind, const std::string& path) {
  const size_t line = [kind] {
    switch (kind) {
      case ListKind::kAllCards:
        return 6;
      case ListKind::kNewCards:
        return 7;
      case ListKind::kAllLines:
        return 8;
      case ListKind::kNewLines:
        break;
    }
    return 9;
  }();
  config_lines[line - 1] = path;
}

void BoardFixture::WriteConfig() { WriteConfig(ConfigText(config_lines)); }

// Writes the bytes as given and leaves `config_lines` untouched, so a later WriteConfig() puts the
// lines back in their place.
void BoardFixture::WriteConfig(const std::string& bytes) {
  WriteFileBytes(dir_ / "clsc.cfg", bytes);
}

// Both files come from the same list, which keeps their records in step.
void BoardFixture::WriteUsers(const std::vector<UserFields>& users) {
  WriteFileBytes(users_path(), UsersFileBytes(users));
  WriteFileBytes(userspb_path(), UsersPbFileBytes(users));
}

// Cuts at a record boundary: `records` of 2 keeps two whole records. A count above the present one
// would lengthen the file with zero bytes.
void BoardFixture::TruncateUsersPb(size_t records) {
  std::filesystem::resize_file(userspb_path(), records * userspb_layout::kRecordSize);
}

RunResult BoardFixture::Run(LocalTime now, std::optional<std::string> path_variable) {
  // The streams' files live outside the board's directory, so they do not turn up among the files
  // a test looks at there.
  TempDir out_dir;
  const std::string out_path = out_dir / "stdout", err_path = out_dir / "stderr";
  RunResult result;
  {
    std::unique_ptr<FileSystem> files =
        NewHostFileSystem(dir_.path(), HostBreakSignal(), new_file_options);
    std::unique_ptr<PathRules> paths = NewHostPathRules(*files);
    WriteFileBytes(out_path, "");
    WriteFileBytes(err_path, "");
    std::unique_ptr<Directory> streams;
    std::unique_ptr<WritableFile> standard_output, standard_error;
    if (!files->OpenDirectory(out_dir.path(), &streams).ok() ||
        !streams->OpenForWriting("stdout", &standard_output).ok() ||
        !streams->OpenForWriting("stderr", &standard_error).ok()) {
      throw std::runtime_error("cannot open " + out_dir.path());
    }
    FixedClock clock(now);
    StandardError error_stream(*standard_error);
    Host host{*files, *paths, clock, std::move(path_variable), *standard_output, error_stream};
    // The qualified name is needed, since plain Run would find this method. The block closes both
    // streams before their files are read below.
    result.exit_code = callerscope::Run(host, console_);
  }
  result.standard_output = ReadFileBytes(out_path);
  result.diagnostic = ReadFileBytes(err_path);
  return result;
}

}  // namespace callerscope
