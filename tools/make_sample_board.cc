// Writes a sample board: users.bbs, userspb.bbs and a clsc.cfg that lists them.
//
//   make_sample_board --out DIR [--users N] [--seed S] [--sort-mode C] [--date-format C]
//                     [--new-days D] [--new-within W] [--today YYYY-MM-DD]
//                     [--lists DIR | --relative]
//
// The users are deterministic for a seed; about a fifth have their first call
// within the last W days before the given day (today by default; W is D unless
// given), the others more than D days before it. DIR must exist; clsc.cfg names
// it by its absolute path, so that a run in DIR (or with clsc.cfg on PATH) finds
// the board whatever --out was relative to. With --relative it names the board
// as "." and the lists by their bare names instead, so that a copy of DIR runs
// from its own directory, wherever it is.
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

constexpr char kUsage[] =
    "usage: make_sample_board --out DIR [--users N] [--seed S] [--sort-mode C]\n"
    "                         [--date-format C] [--new-days D] [--new-within W]\n"
    "                         [--today YYYY-MM-DD] [--lists DIR | --relative]\n";

constexpr char kHelp[] =
    "\n"
    "Writes USERS.BBS, USERSPB.BBS and clsc.cfg of a made-up board of N users (40)\n"
    "into the existing directory DIR. The users are the same for the same seed S.\n"
    "About a fifth of them first called within the W days before the given day\n"
    "(today; W is D unless given), the others more than D days before it; D (30)\n"
    "is line 4 of clsc.cfg, C of --sort-mode (2) and --date-format (1) lines 3\n"
    "and 10. clsc.cfg names DIR by its absolute path and puts the lists in DIR,\n"
    "or in the existing directory of --lists; with --relative it names the board\n"
    "as \".\" and the lists by their bare names, so that a copy of DIR runs from\n"
    "its own directory.\n";

int Usage() {
  std::fputs(kUsage, stderr);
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
  bool relative = false;

  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help") {
      std::fputs(kUsage, stdout);
      std::fputs(kHelp, stdout);
      return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    if (arg == "--relative") {
      relative = true;
      continue;
    }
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
    } else if (arg == "--new-within") {
      profile.new_within = std::atoi(value.c_str());
      if (profile.new_within < 1) return Usage();
    } else if (arg == "--today") {
      if (std::sscanf(value.c_str(), "%d-%d-%d", &profile.today_year, &profile.today_month,
                      &profile.today_day) != 3) {
        return Usage();
      }
    } else {
      return Usage();
    }
  }
  if (out_dir.empty() || profile.new_days < 1 || (relative && !lists_dir.empty())) return Usage();
  out_dir = ExistingDirectory("--out", out_dir);
  if (out_dir.empty()) return 1;
  // How clsc.cfg names the board's directory, and the lists' directory with its
  // separator.
  std::string board = out_dir, lists = out_dir + "/";
  if (relative) {
    board = ".";
    lists.clear();
  } else if (!lists_dir.empty()) {
    lists_dir = ExistingDirectory("--lists", lists_dir);
    if (lists_dir.empty()) return 1;
    lists = lists_dir + "/";
  }

  const auto users = callerscope::SampleUsers(profile);
  const std::string config = "Jane Doe\r\nHarbour Lights BBS\r\n" + sort_mode + "\r\n" +
                             std::to_string(profile.new_days) + "\r\n" + board + "\r\n" + lists +
                             "ALLCARDS.TXT\r\n" + lists + "NEWCARDS.TXT\r\n" + lists +
                             "ALLLINES.TXT\r\n" + lists + "NEWLINES.TXT\r\n" + date_format + "\r\n";
  bool ok = WriteFile(out_dir + "/USERS.BBS", callerscope::UsersFileBytes(users)) &&
            WriteFile(out_dir + "/USERSPB.BBS", callerscope::UsersPbFileBytes(users)) &&
            WriteFile(out_dir + "/clsc.cfg", config);
  return ok ? 0 : 1;
}
