// Writes user-base records field by field, for the sample board and the tests.
// Every byte that no field names is filled with junk, so that a reader with a
// wrong offset reads junk instead of a plausible value.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "userbase/records.h"

namespace callerscope {

// One user, as the two records hold it.
struct UserFields {
  std::string name, location, address1, address2, address3, alias, data_phone, voice_phone;
  std::string last_date = "01-01-96", first_date = "01-01-96", birth_date = "01-01-70";
  std::array<uint8_t, 4> flags{};
  uint16_t credit = 0, msgs_posted = 0, security = 0, no_calls = 0;
  uint16_t uploads = 0, downloads = 0, uploads_k = 0, downloads_k = 0;
  std::string password;  // written zero-terminated
  uint16_t minutes_online = 0;
};

// Junk bytes from a small deterministic generator.
void FillJunk(uint8_t* bytes, size_t size, uint32_t seed);

// Writes a text field: its length byte, then the characters. Longer texts are cut
// to the room; the bytes of the room after the characters keep what they held.
void PutText(uint8_t* bytes, TextField field, std::string_view text);
void PutU16(uint8_t* bytes, size_t offset, uint16_t value);

UsersRecord EncodeUsersRecord(const UserFields& user, uint32_t junk_seed);
UsersPbRecord EncodeUsersPbRecord(const UserFields& user, uint32_t junk_seed);

// The bytes of USERS.BBS and USERSPB.BBS for these users, in record order.
std::string UsersFileBytes(const std::vector<UserFields>& users);
std::string UsersPbFileBytes(const std::vector<UserFields>& users);

// A deterministic, realistic user base of `count` users, about `new_share` of them
// with a first call within the `new_within` days before `today` (MM-DD-YY dates;
// 0 means `new_days`), the others more than `new_days` days before it.
struct SampleProfile {
  uint32_t count = 40;
  uint32_t seed = 1996;
  int today_year = 2026, today_month = 12, today_day = 22;
  int new_days = 30;
  int new_within = 0;
  double new_share = 0.2;
};
std::vector<UserFields> SampleUsers(const SampleProfile& profile);

}  // namespace callerscope
