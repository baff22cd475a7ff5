/*
 * Makes up the users of a sample board and encodes users into the two fixed-layout records of a
 * user base. SampleUsers draws the fields from one seeded generator and turns day numbers into
 * date text; UsersFileBytes and UsersPbFileBytes then append one record per user, with nothing
 * between records. Only the position ties a user's two records together, so both functions must
 * get the same vector in the same order. No clock is read and no state outlives a call, so equal
 * arguments give equal bytes.
 */
#include "tools/record_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace callerscope {

void FillJunk(uint8_t* bytes, size_t size, uint32_t seed) {
  uint32_t state = seed * 2654435761u + 0x9E3779B9u;
  for (size_t i = 0; i < size; ++i) {
    // A xorshift step: each byte depends on all the steps before it, so the same seed and size
    // give the same junk.
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    bytes[i] = static_cast<uint8_t>(state >> 11);
  }
}

void PutText(uint8_t* bytes, TextField field, std::string_view text) {
  // The room counts the length byte, so it must be at least 1, and one character less than the
  // room fits: a room of 9 holds "01-01-96" whole, with 8 in front.
  size_t n = text.size() < field.room - 1 ? text.size() : field.room - 1;
  bytes[field.offset] = static_cast<uint8_t>(n);
  std::memcpy(bytes + field.offset + 1, text.data(), n);
}

void PutU16(uint8_t* bytes, size_t offset, uint16_t value) {
  // Low byte first whatever the host's byte order: 0x1234 is stored as 34 12.
  bytes[offset] = static_cast<uint8_t>(value & 0xFF);
  bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

UsersRecord EncodeUsersRecord(const UserFields& user, uint32_t junk_seed) {
  namespace L = users_layout;
  UsersRecord record;
  uint8_t* b = record.bytes.data();
  // Must come before the fields, since it overwrites the whole record.
  FillJunk(b, record.bytes.size(), junk_seed);
  PutText(b, L::kName, user.name);
  PutText(b, L::kLocation, user.location);
  PutText(b, L::kAddress1, user.address1);
  PutText(b, L::kAddress2, user.address2);
  PutText(b, L::kAddress3, user.address3);
  PutText(b, L::kAlias, user.alias);
  PutText(b, L::kDataPhone, user.data_phone);
  PutText(b, L::kVoicePhone, user.voice_phone);
  PutText(b, L::kLastDate, user.last_date);
  // The flags are four raw bytes with no length byte before them.
  std::memcpy(b + L::kFlags, user.flags.data(), 4);
  PutU16(b, L::kCredit, user.credit);
  PutU16(b, L::kMsgsPosted, user.msgs_posted);
  PutU16(b, L::kSecurity, user.security);
  PutU16(b, L::kNoCalls, user.no_calls);
  PutU16(b, L::kUploads, user.uploads);
  PutU16(b, L::kDownloads, user.downloads);
  PutU16(b, L::kUploadsK, user.uploads_k);
  PutU16(b, L::kDownloadsK, user.downloads_k);
  PutText(b, L::kFirstDate, user.first_date);
  PutText(b, L::kBirthDate, user.birth_date);
  return record;
}

UsersPbRecord EncodeUsersPbRecord(const UserFields& user, uint32_t junk_seed) {
  namespace L = userspb_layout;
  UsersPbRecord record;
  uint8_t* b = record.bytes.data();
  // The changed seed keeps a user's two records from carrying the same junk, as both callers pass
  // the same number for the same position.
  FillJunk(b, record.bytes.size(), junk_seed ^ 0x5A5A5A5Au);
  size_t n = user.password.size() < L::kPassword.room ? user.password.size() : L::kPassword.room;
  std::memcpy(b + L::kPassword.offset, user.password.data(), n);
  // Unlike the PutText fields, the password has no length byte; a zero ends it only when it is
  // shorter than the room, and one that fills the room has no terminator.
  if (n < L::kPassword.room) b[L::kPassword.offset + n] = 0;
  PutU16(b, L::kMinutesOnline, user.minutes_online);
  return record;
}

std::string UsersFileBytes(const std::vector<UserFields>& users) {
  std::string bytes;
  for (size_t i = 0; i < users.size(); ++i) {
    // The junk follows from the position, not from the user: moving a user changes the filler
    // bytes of the record too.
    UsersRecord r = EncodeUsersRecord(users[i], static_cast<uint32_t>(i + 1));
    bytes.append(reinterpret_cast<const char*>(r.bytes.data()), r.bytes.size());
  }
  return bytes;
}

std::string UsersPbFileBytes(const std::vector<UserFields>& users) {
  std::string bytes;
  for (size_t i = 0; i < users.size(); ++i) {
    UsersPbRecord r = EncodeUsersPbRecord(users[i], static_cast<uint32_t>(i + 1));
    bytes.append(reinterpret_cast<const char*>(r.bytes.data()), r.bytes.size());
  }
  return bytes;
}

namespace {

class Random {
 public:
  explicit Random(uint32_t seed) : state_(seed * 747796405u + 2891336453u) {}
  uint32_t Next() {
    state_ = state_ * 1103515245u + 12345u;
    // The low bits of a linear congruential generator repeat after short cycles, so the lowest
    // eight are dropped and 24 bits are returned.
    return (state_ >> 8) & 0xFFFFFF;
  }
  // Gives 0 to n - 1; n must not be 0.
  uint32_t Below(uint32_t n) { return Next() % n; }
  template <size_t N>
  const char* Pick(const char* const (&items)[N]) {
    return items[Below(N)];
  }

 private:
  uint32_t state_;
};

constexpr const char* kFirstNames[] = {
    "John",  "Mary",   "Peter", "Anna",   "Thomas", "Linda",  "Michael", "Susan",  "David",
    "Karen", "Robert", "Nancy", "Klaus",  "Ingrid", "Pierre", "Marie",   "Jose",   "Carmen",
    "Lars",  "Astrid", "Paolo", "Giulia", "Jan",    "Eva",    "Mark",    "Sandra", "Frank"};
constexpr const char* kMiddleNames[] = {"Ann", "Lee", "J.", "van", "de", "Maria", "Paul"};
constexpr const char* kSurnames[] = {
    "Smith",   "Miller",  "Johnson", "Brown",  "Meyer",  "Schulz",  "Dupont", "Rossi",
    "Garcia",  "Jensen",  "Nowak",   "Taylor", "Wilson", "Fischer", "Weber",  "Martin",
    "Bernard", "Larsson", "Novak",   "Walker", "Young",  "Clark",   "Baker",  "Hughes",
    "Keller",  "Vogel",   "Moreau",  "Ricci",  "Santos", "Olsen",   "Berg",   "Lindqvist"};
constexpr const char* kCities[] = {
    "Springfield", "Lakeside", "Harbour Town", "Riverside", "Hamburg", "Rotterdam",
    "Lyon",        "Bologna",  "Aarhus",       "Krakow",    "Seattle", "Boston",
    "Portland",    "Graz",     "Bern",         "Uppsala",   "Leeds",   "Cork"};
constexpr const char* kStreets[] = {"Harbour Road", "Main Street", "Mill Lane",  "Oak Avenue",
                                    "Station Road", "Church Walk", "Park Place", "Bridge Street"};
constexpr const char* kAliases[] = {"Bookworm", "Night Owl", "Modem King", "Pixel",  "Zapper",
                                    "Sysadmin", "Wanderer",  "Lurker",     "Falcon", "Gizmo",
                                    "Byte Me",  "Doc",       "Phreak",     "Echo"};

// Civil date arithmetic on days since 1970-01-01.
int64_t DaysFromCivil(int y, int m, int d) {
  // The year is counted from March, so that a leap day falls at its end. 1970-01-01 becomes year
  // 1969 with day-of-year 306, which makes 719468 days before the last subtraction and 0 after it.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

std::string CivilText(int64_t z) {
  z += 719468;
  // The negative branch makes the division round down, so that doe stays within 0 to 146096.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  // mp counts months from March: 0 to 9 are March to December, 10 and 11 are January and February
  // of the next civil year, hence the added year below.
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  const int64_t y = yoe + era * 400 + (m <= 2);
  char text[16];
  std::snprintf(text, sizeof text, "%02d-%02d-%02d", static_cast<int>(m), static_cast<int>(d),
                static_cast<int>(y % 100));
  return text;
}

// A phone number "0AA-555 BB CC"; its three parts are drawn last first.
std::string Phone(Random& rng) {
  const uint32_t last = rng.Below(100);
  const uint32_t middle = rng.Below(100);
  const uint32_t area = rng.Below(90) + 10;
  char phone[32];
  std::snprintf(phone, sizeof phone, "0%02u-555 %02u %02u", area, middle, last);
  return phone;
}

}  // namespace

// All users share one stream of draws, so adding, dropping or moving a draw changes every field
// drawn after it, in this user and the following ones. new_days must be at least 1.
std::vector<UserFields> SampleUsers(const SampleProfile& profile) {
  Random rng(profile.seed);
  const int64_t today = DaysFromCivil(profile.today_year, profile.today_month, profile.today_day);
  const int new_within = profile.new_within > 0 ? profile.new_within : profile.new_days;
  std::vector<UserFields> users;
  users.reserve(profile.count);
  for (uint32_t i = 0; i < profile.count; ++i) {
    UserFields u;
    std::string first = rng.Pick(kFirstNames);
    std::string surname = rng.Pick(kSurnames);
    u.name = first + " ";
    if (rng.Below(6) == 0) u.name += std::string(rng.Pick(kMiddleNames)) + " ";
    u.name += surname;
    u.location = rng.Pick(kCities);
    // One draw a statement: the order in which a compiler evaluates the operands
    // of + or the arguments of a call is its own, and the board must not depend on it.
    const std::string street = rng.Pick(kStreets);
    u.address1 = std::to_string(1 + rng.Below(199)) + " " + street;
    u.address2 = std::to_string(10000 + rng.Below(89999)) + " " + u.location;
    if (rng.Below(3) == 0) u.address3 = "P.O. Box " + std::to_string(100 + rng.Below(900));
    u.voice_phone = Phone(rng);
    u.data_phone = Phone(rng);
    u.alias = rng.Below(4) == 0 ? std::string() : std::string(rng.Pick(kAliases));
    const bool is_new = rng.Below(1000) < static_cast<uint32_t>(profile.new_share * 1000);
    // With 30 for both settings, a new user first called 0 to 29 days ago and any other 31 to 3030
    // days ago; nobody lands on day 30 itself, the border.
    const int64_t first_call = is_new ? today - rng.Below(static_cast<uint32_t>(new_within))
                                      : today - profile.new_days - 1 - rng.Below(3000);
    // The added 1 lets the last call fall on today and keeps the divisor above 0 when the first
    // call is today.
    const int64_t last_call = first_call + rng.Below(static_cast<uint32_t>(today - first_call + 1));
    u.first_date = CivilText(first_call);
    u.last_date = CivilText(last_call);
    const int birth_year = 1940 + static_cast<int>(rng.Below(50));
    u.birth_date = CivilText(DaysFromCivil(birth_year, 1, 1) + rng.Below(365));
    // A braced list is evaluated from left to right, so several draws in this one statement still
    // have a fixed order.
    u.flags = {static_cast<uint8_t>(rng.Below(256)),
               static_cast<uint8_t>(rng.Below(4) ? 0 : rng.Below(256)), 0,
               static_cast<uint8_t>(rng.Below(8) ? 0 : rng.Below(256))};
    u.security = static_cast<uint16_t>((rng.Below(5) == 0) ? 100 : 10 + 10 * rng.Below(5));
    u.no_calls = static_cast<uint16_t>(1 + rng.Below(is_new ? 20 : 900));
    u.minutes_online = static_cast<uint16_t>(u.no_calls * (5 + rng.Below(40)));
    u.msgs_posted = static_cast<uint16_t>(rng.Below(u.no_calls + 1));
    u.downloads = static_cast<uint16_t>(rng.Below(u.no_calls + 1));
    // The added 2 keeps the divisor above 0: no downloads allow 0 or 1 uploads, 10 downloads allow
    // 0 to 4.
    u.uploads = static_cast<uint16_t>(rng.Below(u.downloads / 3 + 2));
    // Capped before the cast: 900 downloads of 219 each make 197100, which would wrap to 492 in 16
    // bits.
    u.downloads_k =
        static_cast<uint16_t>(std::min<uint32_t>(u.downloads * (20 + rng.Below(200)), 65535));
    u.uploads_k =
        static_cast<uint16_t>(std::min<uint32_t>(u.uploads * (20 + rng.Below(200)), 65535));
    u.credit = static_cast<uint16_t>(rng.Below(3) == 0 ? rng.Below(5000) : 0);
    static constexpr char kPasswordChars[] = "abcdefghijkmnpqrstuvwxyz23456789";
    size_t password_length = 5 + rng.Below(8);
    // The 32 is the number of characters in the table without its closing zero; change both
    // together.
    for (size_t k = 0; k < password_length; ++k) u.password += kPasswordChars[rng.Below(32)];
    users.push_back(std::move(u));
  }
  // Done after all draws, so the fixed first user does not shift the stream; an empty board has no
  // such user.
  if (!users.empty()) {
    users[0].name = "Jane Doe";  // the sample sysop
    users[0].security = 255;
  }
  return users;
}

}  // namespace callerscope
