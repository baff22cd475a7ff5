// Writes the seed corpora of the fuzz harnesses: make_fuzz_seeds <corpus dir>
// fills <corpus dir>/config_fuzzer and <corpus dir>/run_fuzzer.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/record_writer.h"
#include "userbase/records.h"

namespace callerscope {
namespace {

void Write(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The run harness's input: the split, the options byte, USERS.BBS, USERSPB.BBS.
std::string RunInput(const std::string& users, const std::string& userspb, uint8_t options) {
  std::string input;
  input += static_cast<char>(users.size() & 0xFF);
  input += static_cast<char>((users.size() >> 8) & 0xFF);
  input += static_cast<char>(options);
  return input + users + userspb;
}

void WriteConfigSeeds(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  const std::string example =
      "Jane Doe\r\nHarbour Lights BBS\r\n2\r\n30\r\nC:\\BBS\r\nC:\\BBS\\TXT\\ALLCARDS.TXT\r\n"
      "C:\\BBS\\TXT\\NEWCARDS.TXT\r\nC:\\BBS\\TXT\\ALLLINES.TXT\r\nC:\\BBS\\TXT\\NEWLINES."
      "TXT\r\n1\r\n";
  Write(dir / "example_crlf", example);
  std::string lf = example, cr = example;
  for (size_t pos; (pos = lf.find("\r\n")) != std::string::npos;) lf.erase(pos, 1);
  for (size_t pos; (pos = cr.find("\r\n")) != std::string::npos;) cr.erase(pos + 1, 1);
  Write(dir / "example_lf", lf);
  Write(dir / "example_cr", cr);
  Write(dir / "ctrl_z_on_line_7",
        "Sysop\r\nBBS\r\n1\r\n$1E\r\nC:\r\n\r\n\x1A"
        "C:\\NEW.TXT\r\nC:\\ALL.TXT\r\nNL.TXT\r\n2\r\n");
  Write(dir / "numbers", "A\r\nB\r\n12\r\n  -5\r\n\\\r\na\r\nb\r\nc\r\nd\r\n1x\r\nextra\r\n");
  Write(dir / "long_lines", std::string(300, 'S') + "\r\n" + std::string(256, 'B') + "\r\n2\r\n" +
                                "+7\r\n" + std::string(255, 'P') + "\r\n");
  Write(dir / "five_lines", "x\r\ny\r\n\r\n30 \r\nC:\\BBS\\");
  Write(dir / "empty", "");
}

std::vector<UserFields> Users(uint32_t count, uint32_t seed) {
  SampleProfile profile;
  profile.count = count;
  profile.seed = seed;
  return SampleUsers(profile);
}

void WriteRunSeeds(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  Write(dir / "empty_base", RunInput("", "", 0x00));

  std::vector<UserFields> one = Users(1, 7);
  Write(dir / "one_user", RunInput(UsersFileBytes(one), UsersPbFileBytes(one), 0x00));

  std::vector<UserFields> five = Users(5, 1996);
  Write(dir / "five_users_sysop_format2",
        RunInput(UsersFileBytes(five), UsersPbFileBytes(five), 0x10 | 0x02));
  Write(dir / "five_users_record_order_format_x",
        RunInput(UsersFileBytes(five), UsersPbFileBytes(five), 0x01 | 0x04 | 0x20));

  std::vector<UserFields> three = Users(3, 42);
  std::string short_pb = UsersPbFileBytes(three).substr(0, 2 * userspb_layout::kRecordSize);
  Write(dir / "short_userspb", RunInput(UsersFileBytes(three), short_pb, 0x00));
  Write(dir / "partial_users_record",
        RunInput(UsersFileBytes(three) + std::string(500, 'x'), UsersPbFileBytes(three), 0x06));

  std::vector<UserFields> control(2);
  control[0].name = std::string("Evil\x1B[2J\r\nName\a\x00X", 17);
  control[0].location = "Here\x1B]0;title\x07";
  control[0].alias = "\r\r\n\n";
  control[0].first_date = "";
  control[0].last_date = "        ";
  control[1].name = "Max Counts";
  control[1].credit = control[1].msgs_posted = control[1].security = control[1].no_calls = 65535;
  control[1].uploads = control[1].downloads = control[1].downloads_k = 65535;
  control[1].uploads_k = 1;
  control[1].minutes_online = 65535;
  control[1].flags = {0xFF, 0xFF, 0xFF, 0xFF};
  Write(dir / "control_bytes_raw",
        RunInput(UsersFileBytes(control), UsersPbFileBytes(control), 0x08 | 0x10));

  const std::string ff_users(users_layout::kRecordSize, '\xFF');
  const std::string ff_pb(userspb_layout::kRecordSize, '\xFF');
  Write(dir / "all_ff", RunInput(ff_users + ff_users, ff_pb + ff_pb, 0x02));
  Write(dir / "all_zero", RunInput(std::string(users_layout::kRecordSize, '\0'),
                                   std::string(userspb_layout::kRecordSize, '\0'), 0x00));
}

}  // namespace
}  // namespace callerscope

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_fuzz_seeds <corpus dir>\n");
    return 2;
  }
  const std::filesystem::path root(argv[1]);
  callerscope::WriteConfigSeeds(root / "config_fuzzer");
  callerscope::WriteRunSeeds(root / "run_fuzzer");
  return 0;
}
