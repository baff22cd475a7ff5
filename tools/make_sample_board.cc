// Writes a sample board: users.bbs, userspb.bbs and a clsc.cfg that lists them.
//
//   make_sample_board --out DIR [--users N] [--seed S] [--sort-mode C] [--date-format C]
//                     [--new-days D] [--today YYYY-MM-DD] [--lists DIR]
//
// The users are deterministic for a seed; about a fifth have their first call
// within the last D days before the given day (today by default). DIR must
// exist; clsc.cfg names it by its absolute path, so that a run in DIR (or with
// clsc.cfg on PATH) finds the board whatever --out was relative to.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>

#include "tools/record_writer.h"

namespace {

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  bool ok = out != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  if (out != nullptr && std::fclose(out) != 0) ok = false;
  if (!ok) {
    std::fprintf(stderr, "make_sample_board: cannot write %s: %s\n", path.c_str(),
                 std::strerror(errno));
  }
  return ok;
}

// The absolute path of the directory that `option` names; empty, with the
// reason on standard error, when it is missing or no directory.
std::string ExistingDirectory(const char* option, const std::string& dir) {
  std::error_code error;
  const std::filesystem::path path = std::filesystem::canonical(dir, error);
  if (!error && !std::filesystem::is_directory(path, error) && !error) {
    error = std::make_error_code(std::errc::not_a_directory);
  }
  if (error) {
    std::fprintf(stderr, "make_sample_board: %s %s: %s\n", option, dir.c_str(),
                 error.message().c_str());
    return "";
  }
  return path.string();
}

int Usage() {
  std::fprintf(stderr,
               "usage: make_sample_board --out DIR [--users N] [--seed S] [--sort-mode C]\n"
               "                         [--date-format C] [--new-days D] [--today YYYY-MM-DD]\n"
               "                         [--lists DIR]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  callerscope::SampleProfile profile;
  std::time_t now = std::time(nullptr);
  std::tm local{};
  local = *std::localtime(&now);  // one thread: the shared result is safe here
  profile.today_year = local.tm_year + 1900;
  profile.today_month = local.tm_mon + 1;
  profile.today_day = local.tm_mday;
  std::string out_dir, lists_dir;
  std::string sort_mode = "2", date_format = "1";

  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (i + 1 >= argc) return Usage();
    std::string value = argv[++i];
    if (arg == "--out") {
      out_dir = value;
    } else if (arg == "--lists") {
      lists_dir = value;
    } else if (arg == "--users") {
      profile.count = static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
    } else if (arg == "--seed") {
      profile.seed = static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
    } else if (arg == "--sort-mode") {
      sort_mode = value;
    } else if (arg == "--date-format") {
      date_format = value;
    } else if (arg == "--new-days") {
      profile.new_days = std::atoi(value.c_str());
    } else if (arg == "--today") {
      if (std::sscanf(value.c_str(), "%d-%d-%d", &profile.today_year, &profile.today_month,
                      &profile.today_day) != 3) {
        return Usage();
      }
    } else {
      return Usage();
    }
  }
  if (out_dir.empty() || profile.new_days < 1) return Usage();
  out_dir = ExistingDirectory("--out", out_dir);
  if (out_dir.empty()) return 1;
  if (lists_dir.empty()) {
    lists_dir = out_dir;
  } else {
    lists_dir = ExistingDirectory("--lists", lists_dir);
    if (lists_dir.empty()) return 1;
  }

  const auto users = callerscope::SampleUsers(profile);
  const std::string config = "Jane Doe\r\nHarbour Lights BBS\r\n" + sort_mode + "\r\n" +
                             std::to_string(profile.new_days) + "\r\n" + out_dir + "\r\n" +
                             lists_dir + "/ALLCARDS.TXT\r\n" + lists_dir + "/NEWCARDS.TXT\r\n" +
                             lists_dir + "/ALLLINES.TXT\r\n" + lists_dir + "/NEWLINES.TXT\r\n" +
                             date_format + "\r\n";
  bool ok = WriteFile(out_dir + "/USERS.BBS", callerscope::UsersFileBytes(users)) &&
            WriteFile(out_dir + "/USERSPB.BBS", callerscope::UsersPbFileBytes(users)) &&
            WriteFile(out_dir + "/clsc.cfg", config);
  return ok ? 0 : 1;
}
