// The two record layouts of the user base: USERS.BBS (1016 bytes a record) and
// USERSPB.BBS (711 bytes), decoded field by field from the raw bytes. A text field
// is a length byte and that many characters; a length byte larger than the field's
// room is cut to the room, so no field ever reads into the next one or past the
// record. Numbers are little-endian.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace callerscope {

// A text field: its offset and its room, the bytes up to the next field read.
struct TextField {
  size_t offset;
  size_t room;
};

namespace users_layout {
inline constexpr size_t kRecordSize = 1016;
inline constexpr TextField kName{0, 36};
inline constexpr TextField kLocation{36, 77};
inline constexpr TextField kAddress1{113, 51};
inline constexpr TextField kAddress2{164, 51};
inline constexpr TextField kAddress3{215, 51};
inline constexpr TextField kAlias{266, 121};
inline constexpr TextField kDataPhone{387, 16};
inline constexpr TextField kVoicePhone{403, 22};
inline constexpr TextField kLastDate{425, 11};  // MM-DD-YY, date of the last call
inline constexpr size_t kFlags = 436;           // four bytes of flag bits
inline constexpr size_t kCredit = 440;          // u16
inline constexpr size_t kMsgsPosted = 448;      // u16
inline constexpr size_t kSecurity = 450;        // u16
inline constexpr size_t kNoCalls = 456;         // u16
inline constexpr size_t kUploads = 460;         // u16, files uploaded
inline constexpr size_t kDownloads = 464;       // u16, files downloaded
inline constexpr size_t kUploadsK = 468;        // u16, kilobytes uploaded
inline constexpr size_t kDownloadsK = 472;      // u16, kilobytes downloaded
inline constexpr TextField kFirstDate{887, 9};  // MM-DD-YY, date of the first call
inline constexpr TextField kBirthDate{896, 120};
}  // namespace users_layout

namespace userspb_layout {
inline constexpr size_t kRecordSize = 711;
inline constexpr TextField kPassword{104, 197};  // zero-terminated
inline constexpr size_t kMinutesOnline = 301;    // u16
}  // namespace userspb_layout

inline uint16_t ReadU16(const uint8_t* bytes, size_t offset) {
  return static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

// The characters of a length-prefixed text field, cut to its room.
inline std::string_view ReadText(const uint8_t* bytes, TextField field) {
  size_t length = bytes[field.offset];
  if (length > field.room - 1) length = field.room - 1;
  return std::string_view(reinterpret_cast<const char*>(bytes + field.offset + 1), length);
}

// One record of USERS.BBS.
struct UsersRecord {
  std::array<uint8_t, users_layout::kRecordSize> bytes{};

  std::string_view Name() const { return ReadText(bytes.data(), users_layout::kName); }
  std::string_view Location() const { return ReadText(bytes.data(), users_layout::kLocation); }
  std::string_view Address1() const { return ReadText(bytes.data(), users_layout::kAddress1); }
  std::string_view Address2() const { return ReadText(bytes.data(), users_layout::kAddress2); }
  std::string_view Address3() const { return ReadText(bytes.data(), users_layout::kAddress3); }
  std::string_view Alias() const { return ReadText(bytes.data(), users_layout::kAlias); }
  std::string_view DataPhone() const { return ReadText(bytes.data(), users_layout::kDataPhone); }
  std::string_view VoicePhone() const { return ReadText(bytes.data(), users_layout::kVoicePhone); }
  std::string_view LastDate() const { return ReadText(bytes.data(), users_layout::kLastDate); }
  std::string_view FirstDate() const { return ReadText(bytes.data(), users_layout::kFirstDate); }
  std::string_view BirthDate() const { return ReadText(bytes.data(), users_layout::kBirthDate); }
  // The 8 character bytes of FirstDate, whatever its length byte says.
  std::string_view FirstDateChars() const {
    return std::string_view(
        reinterpret_cast<const char*>(bytes.data() + users_layout::kFirstDate.offset + 1), 8);
  }
  std::array<uint8_t, 4> Flags() const {
    const uint8_t* f = bytes.data() + users_layout::kFlags;
    return {f[0], f[1], f[2], f[3]};
  }
  uint16_t Credit() const { return ReadU16(bytes.data(), users_layout::kCredit); }
  uint16_t MsgsPosted() const { return ReadU16(bytes.data(), users_layout::kMsgsPosted); }
  uint16_t Security() const { return ReadU16(bytes.data(), users_layout::kSecurity); }
  uint16_t NoCalls() const { return ReadU16(bytes.data(), users_layout::kNoCalls); }
  uint16_t Uploads() const { return ReadU16(bytes.data(), users_layout::kUploads); }
  uint16_t Downloads() const { return ReadU16(bytes.data(), users_layout::kDownloads); }
  uint16_t UploadsK() const { return ReadU16(bytes.data(), users_layout::kUploadsK); }
  uint16_t DownloadsK() const { return ReadU16(bytes.data(), users_layout::kDownloadsK); }
};

// One record of USERSPB.BBS.
struct UsersPbRecord {
  std::array<uint8_t, userspb_layout::kRecordSize> bytes{};

  // The number of characters of the zero-terminated Password, at most its room.
  size_t PasswordLength() const {
    const uint8_t* p = bytes.data() + userspb_layout::kPassword.offset;
    size_t n = 0;
    while (n < userspb_layout::kPassword.room && p[n] != 0) ++n;
    return n;
  }
  uint16_t MinutesOnline() const { return ReadU16(bytes.data(), userspb_layout::kMinutesOnline); }
};

}  // namespace callerscope
