#include "userbase/list_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/support/run_fixture.h"
#include "tools/record_writer.h"

namespace callerscope {
namespace {

TEST(ListOrderTest, MakeSortKey) {
  const std::string letters35 = "Abcdefghijklmnopqrstuvwxyzabcdefghi";
  const std::string letters36 = letters35 + "j";
  struct Case {
    std::string name;
    std::string expected;
  } cases[] = {
      {"John Smith", "Smith John"},
      {"Mary Ann Smith", "Ann Smith Mary"},
      {"A B C", "B C A"},
      {"A", "A "},
      {"", " "},
      {" Smith", "Smith "},
      {"Smith ", " Smith"},
      {"  Smith", " Smith "},
      {letters35, letters35},
      {letters35.substr(0, 34), letters35.substr(0, 34) + " "},
      {"Al " + letters36, letters35},
      {"Al " + letters35.substr(0, 32), letters35.substr(0, 32) + " Al"},
      {"Al " + letters35.substr(0, 33), letters35.substr(0, 33) + " A"},
      {"Anna \x8E"
       "berg",
       "\x8E"
       "berg Anna"},
  };
  for (const Case& c : cases) {
    const SortKey key = MakeSortKey(c.name);
    EXPECT_EQ(std::string(key.view()), c.expected) << '"' << c.name << '"';
  }
}

// USERS.BBS and USERSPB.BBS for these names in a temporary directory.
class UserBase {
 public:
  explicit UserBase(const std::vector<std::string>& names, const std::string& tail = "") {
    std::vector<UserFields> users;
    for (const std::string& name : names) {
      UserFields user;
      user.name = name;
      users.push_back(user);
    }
    WriteFileBytes(dir_ / "users.bbs", UsersFileBytes(users) + tail);
    WriteFileBytes(dir_ / "userspb.bbs", UsersPbFileBytes(users));
  }

  std::vector<uint32_t> Order(SortMode sort_mode) {
    UserFiles files = OpenHostUserFiles(dir_.path() + "/");
    std::vector<uint32_t> order = BuildListOrder(files, sort_mode);
    CloseUserFiles(files);
    return order;
  }

 private:
  TempDir dir_;
};

std::vector<uint32_t> RecordOrder(uint32_t count) {
  std::vector<uint32_t> order(count);
  for (uint32_t k = 0; k < count; ++k) order[k] = k + 1;
  return order;
}

bool KeyLess(std::string_view a, std::string_view b) {
  const size_t common = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < common; ++i) {
    const uint8_t x = static_cast<uint8_t>(a[i]);
    const uint8_t y = static_cast<uint8_t>(b[i]);
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

// The exchange sort that the listing order must reproduce: UserCount full passes,
// neighbours swapped only when strictly out of order.
std::vector<uint32_t> ExchangeSortOrder(const std::vector<std::string>& names) {
  const size_t count = names.size();
  std::vector<std::string> keys;
  for (const std::string& name : names) keys.emplace_back(MakeSortKey(name).view());
  std::vector<uint32_t> order = RecordOrder(static_cast<uint32_t>(count));
  for (size_t pass = 0; pass < count; ++pass) {
    for (size_t j = 1; j < count; ++j) {
      if (KeyLess(keys[j], keys[j - 1])) {
        std::swap(keys[j], keys[j - 1]);
        std::swap(order[j], order[j - 1]);
      }
    }
  }
  return order;
}

TEST(ListOrderTest, EmptyAndSingleUserBases) {
  EXPECT_TRUE(UserBase({}).Order(SortMode::kBySurname).empty());
  EXPECT_EQ(UserBase({"John Smith"}).Order(SortMode::kBySurname), std::vector<uint32_t>{1});
  EXPECT_EQ(UserBase({"John Smith"}).Order(SortMode::kRecordOrder), std::vector<uint32_t>{1});
}

TEST(ListOrderTest, OrdersByUnsignedKeyBytes) {
  const std::vector<std::string> names = {
      "Anna smith",      // 1: "smith Anna", small letters after capitals
      "Smithers",        // 2: "Smithers "
      "Olaf \x8Enders",  // 3: "\x8E" first, after every letter
      "John Smith",      // 4: "Smith John"
      "Xavier ",         // 5: " Xavier", a blank first
      "Anna Zorro",      // 6: "Zorro Anna"
      "Smith",           // 7: "Smith "
      "Bob 2nd",         // 8: "2nd Bob", digits before capitals
      "John Smith",      // 9: equal to 4, so after it
  };
  const std::vector<uint32_t> expected = {5, 8, 7, 4, 9, 2, 6, 1, 3};
  UserBase base(names);
  EXPECT_EQ(base.Order(SortMode::kBySurname), expected);
  EXPECT_EQ(base.Order(SortMode::kRecordOrder), RecordOrder(9));
}

TEST(ListOrderTest, MatchesTheExchangeSortOnManyTies) {
  // Few distinct names over more records than one read chunk, so ties abound;
  // the 35-character names tie over all 35 characters of their keys.
  const std::string long_name = "Bartholomew Fitzgerald-Huntingdon J";
  const std::vector<std::string> pool = {
      "John Smith",
      "john Smith",
      "Smith",
      "Smith ",
      " Smith",
      "A",
      "",
      " ",
      "Mary Ann Smith",
      "Ann Smith Mary",
      "\x8E"
      "dam Ries",
      "Adam \x8E"
      "ries",
      long_name,
      long_name.substr(0, 34) + "K",
      "Bob 2nd",
      "Smithers",
      "Zed Zorro",
      // Keys that agree in their first sixteen bytes, of lengths around sixteen,
      // and keys that differ only by zero bytes at their end.
      "ABCDEFGHIJKLMNO",
      "ABCDEFGHIJKLMNOP",
      "ABCDEFGHIJKLMNOPQ",
      "ABCDEFGHIJKLMNOPR",
      "x ABCDEFGHIJKLMNO",
      "a ABCDEFGHIJKLMNO",
      "abc",
      std::string("\0 abc", 5),
      std::string("\0\0 abc", 6),
      std::string("abc \0", 5),
  };
  std::mt19937 random(1996);
  std::vector<std::string> names;
  for (int i = 0; i < 700; ++i) names.push_back(pool[random() % pool.size()]);
  UserBase base(names);
  EXPECT_EQ(base.Order(SortMode::kBySurname), ExchangeSortOrder(names));
  EXPECT_EQ(base.Order(SortMode::kRecordOrder), RecordOrder(700));
}

// Thousands of keys that share long prefixes and differ late, by bytes at both
// ends of the code range, by a zero byte or by ending: the sort must reach every
// byte of a 35-byte key, and keep equal keys in record order.
TEST(ListOrderTest, MatchesAStableSortOnLongSharedPrefixes) {
  const std::string stem = "Fitzgerald-Huntingdon Bartholomew Jr";
  const char alphabet[] = {'\0', '\x01', ' ', 'a', 'b', '\x7F', '\x80', '\xFF'};
  std::mt19937 random(437);
  std::vector<SortKey> keys;
  std::vector<std::string> names;
  for (int i = 0; i < 6000; ++i) {
    std::string name = stem.substr(0, random() % (stem.size() + 1));
    for (uint32_t tail = random() % 4; tail > 0; --tail) name += alphabet[random() % 8];
    keys.push_back(MakeSortKey(name));
    names.emplace_back(keys.back().view());
  }
  std::vector<uint32_t> expected = RecordOrder(static_cast<uint32_t>(keys.size()));
  std::stable_sort(expected.begin(), expected.end(),
                   [&](uint32_t a, uint32_t b) { return KeyLess(names[a - 1], names[b - 1]); });
  std::vector<uint32_t> order = RecordOrder(static_cast<uint32_t>(keys.size()));
  SortListOrder(keys, order);
  EXPECT_EQ(order, expected);
}

TEST(ListOrderTest, PartialRecordAtTheEndIsNotListed) {
  UserBase base({"John Smith", "Anna Zorro", "Bob Abel"}, std::string(500, 'x'));
  EXPECT_EQ(base.Order(SortMode::kBySurname), (std::vector<uint32_t>{3, 1, 2}));
}

}  // namespace
}  // namespace callerscope
