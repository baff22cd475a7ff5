/*
 * Checks the user line in three ways: against texts written out by hand, by comparing the template
 * with the field-by-field composition, and by counting heap allocations. The hand-written cases go
 * through WriteUserLine into a string sink, while the agreement tests call the two composers
 * directly on the same record. The replaced operators new and delete serve the whole test program,
 * so the allocation test compares the counter just before and just after its writes.
 */
#include "lists/user_line.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "tools/record_writer.h"

// Counts every allocation of this test program, so a test can show that writing a
// line allocates nothing. Every plain form is replaced, so that no block passes
// between these and the library's own; kept out of line so the compiler does not
// pair the inlined malloc and free.
namespace {
long allocation_count = 0;

[[gnu::noinline]] void* CountedAllocate(std::size_t size) {
  ++allocation_count;
  // malloc(0) may return null, so a size of 0 asks for one byte and null is left to mean failure.
  return std::malloc(size == 0 ? 1 : size);
}
}  // namespace

void* operator new(std::size_t size) {
  if (void* p = CountedAllocate(size)) return p;
  throw std::bad_alloc();
}
// Forwards to the single-object form, so an array counts once and a failure throws there.
void* operator new[](std::size_t size) { return ::operator new(size); }
// Hands a null from malloc to the caller, since a nothrow form must not throw.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return CountedAllocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return CountedAllocate(size);
}
// The other delete forms below end here, so every block counted above goes back through free, the
// partner of its malloc.
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { ::operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { ::operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { ::operator delete(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { ::operator delete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { ::operator delete(p); }
#include "testing/random_records.h"
#include "testing/string_sink.h"

namespace callerscope {
namespace {

UsersRecord User(const std::string& name, const std::string& location, const std::string& last_date,
                 uint16_t downloads_k) {
  UserFields fields;
  fields.name = name;
  fields.location = location;
  fields.last_date = last_date;
  fields.downloads_k = downloads_k;
  return EncodeUsersRecord(fields, 11);
}

std::string Line(const UsersRecord& user, DateFormat date_format) {
  StringSink sink;
  WriteUserLine(sink, user, date_format);
  return sink.bytes();
}

// The stored date has the month first, so the day-month-year format has to reorder it: 03-17-96
// becomes 17.03.96. Six fixed blanks and a five-column number follow the date, so 1234 stands
// after seven blanks and 0 after ten.
TEST(UserLineTest, RenderedExamples) {
  const UsersRecord jane = User("Jane Doe", "Springfield", "03-17-96", 1234);
  const UsersRecord peter = User("Peter Miller", "Lakeside", "02-29-96", 0);
  EXPECT_EQ(Line(jane, DateFormat::kDayMonthYear),
            "Jane Doe                     Springfield               17.03.96       1234 KBs\r\n");
  EXPECT_EQ(Line(peter, DateFormat::kDayMonthYear),
            "Peter Miller                 Lakeside                  29.02.96          0 KBs\r\n");
  EXPECT_EQ(Line(jane, DateFormat::kMonthDayYear),
            "Jane Doe                     Springfield               03-17-96       1234 KBs\r\n");
  EXPECT_EQ(Line(peter, DateFormat::kMonthDayYear),
            "Peter Miller                 Lakeside                  02-29-96          0 KBs\r\n");
}

// A name of 29, a location of 25 and downloads of 65535 fill their columns exactly and still take
// the template; a name of 30 or a location of 27 goes field by field. The date 3-17 in
// day-month-year order takes characters 4-5, 1-2 and 7-8, with blanks where the text has ended,
// and so stays 8 wide. In month-day-year order the dates of 7 and 10 characters keep their own
// length and shift what follows.
TEST(UserLineTest, ValuesThatDoNotFitMoveTheRestRight) {
  const std::string name29 = "Maximilian Augustus Worthings";
  const std::string name30 = name29 + "x";
  const std::string place25 = "Newcastle-upon-Tyne North";
  // Padded by hand to the column widths: 8 + 21 = 29 for the name, 8 + 17 = 25 for the location.
  const std::string jane = "Jane Doe" + std::string(21, ' ');
  const std::string lakeside = "Lakeside" + std::string(17, ' ');
  const std::string six = std::string(6, ' ');
  struct Case {
    UsersRecord user;
    DateFormat format;
    std::string expected;
  } cases[] = {
      {User(name29, "Lakeside", "03-17-96", 1), DateFormat::kDayMonthYear,
       name29 + lakeside + " 17.03.96" + six + "    1 KBs\r\n"},
      {User(name30, "Lakeside", "03-17-96", 1), DateFormat::kDayMonthYear,
       name30 + lakeside + " 17.03.96" + six + "    1 KBs\r\n"},
      {User("Jane Doe", "", "03-17-96", 65535), DateFormat::kDayMonthYear,
       jane + std::string(25, ' ') + " 17.03.96" + six + "65535 KBs\r\n"},
      {User("Jane Doe", place25, "03-17-96", 0), DateFormat::kDayMonthYear,
       jane + place25 + " 17.03.96" + six + "    0 KBs\r\n"},
      {User("Jane Doe", place25 + "ab", "03-17-96", 0), DateFormat::kDayMonthYear,
       jane + place25 + "ab 17.03.96" + six + "    0 KBs\r\n"},
      // Stored dates of other lengths: format "1" keeps 8 columns, the others do not.
      {User("Jane Doe", "Lakeside", "3-17", 0), DateFormat::kDayMonthYear,
       jane + lakeside + " 7 .3-.  " + six + "    0 KBs\r\n"},
      {User("Jane Doe", "Lakeside", "3-17-96", 0), DateFormat::kMonthDayYear,
       jane + lakeside + " 3-17-96" + six + "    0 KBs\r\n"},
      {User("Jane Doe", "Lakeside", "03-17-1996", 0), DateFormat::kMonthDayYear,
       jane + lakeside + " 03-17-1996" + six + "    0 KBs\r\n"},
      {User("Jane Doe", "Lakeside", "03-17-96", 0), DateFormat::kOther,
       jane + lakeside + " 03-17-96" + six + "    0 KBs\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Line(c.user, c.format), c.expected) << c.user.Name();
  }
}

// A sink that keeps its bytes in place, so that it allocates nothing itself.
class FixedSink : public ListSink {
 public:
  void Write(std::string_view bytes) override {
    for (char c : bytes) {
      // Bytes past the 512th are dropped; the allocation test needs 274.
      if (size_ < sizeof bytes_) bytes_[size_++] = c;
    }
  }
  std::string_view bytes() const { return std::string_view(bytes_, size_); }

 private:
  char bytes_[512];
  size_t size_ = 0;
};

// A text field whose length byte is `length`, its room filled with letters.
void SetText(UsersRecord& record, TextField field, size_t length) {
  // The length is not held to the room: 255 is passed on purpose, to compare both composers on a
  // length byte larger than its field.
  record.bytes[field.offset] = static_cast<uint8_t>(length);
  // Fills the room whatever the length, so reading past the length would show letters where blanks
  // are due. Index 0 is the length byte, so the text starts at 1.
  for (size_t i = 1; i < field.room; ++i) {
    record.bytes[field.offset + i] = static_cast<uint8_t>('a' + (i - 1) % 26);
  }
}

TEST(UserLineTest, TemplateAgreesWithFieldByFieldComposition) {
  // Every column at, around and past its width and its room, in both date formats.
  struct Column {
    TextField field;
    std::vector<size_t> lengths;
  };
  const Column columns[] = {
      {users_layout::kName, {0, 1, 28, 29, 30, 31, 34, 35, 36, 255}},
      {users_layout::kLocation, {0, 1, 24, 25, 26, 27, 75, 76, 77, 255}},
      {users_layout::kLastDate, {0, 1, 5, 7, 8, 9, 10, 11, 255}},
  };
  const UsersRecord base = User("Jane Doe", "Lakeside", "06-28-95", 940);
  std::vector<UsersRecord> users;
  for (const Column& column : columns) {
    for (size_t length : column.lengths) {
      // Each record is a fresh copy of base with one column changed, so the other columns stay at
      // values that fit.
      users.push_back(base);
      SetText(users.back(), column.field, length);
    }
  }
  for (uint16_t downloads_k : {0, 9, 10, 99, 100, 9999, 10000, 65535}) {
    users.push_back(User("Jane Doe", "Lakeside", "06-28-95", downloads_k));
  }
  for (const UsersRecord& user : users) {
    for (DateFormat date_format :
         {DateFormat::kDayMonthYear, DateFormat::kMonthDayYear, DateFormat::kOther}) {
      // 29 length cases and 8 download values make 37 records, each compared in three formats: 111
      // comparisons.
      UserLine fast, reference;
      ComposeUserLine(fast, user, date_format);
      ComposeUserLineFieldByField(reference, user, date_format);
      EXPECT_EQ(fast.bytes(), reference.bytes()) << "format " << static_cast<int>(date_format);
    }
  }
}

TEST(UserLineTest, TemplateAgreesWithFieldByFieldCompositionOnRandomRecords) {
  RandomRecords random(23);
  for (int round = 0; round < 20000; ++round) {
    UsersRecord user;
    // Fill has to come first, or it would overwrite the lengths, date and number set below.
    random.Fill(user.bytes);
    random.SetLength(user.bytes.data(), users_layout::kName, 29);
    random.SetLength(user.bytes.data(), users_layout::kLocation, 25);
    random.SetLength(user.bytes.data(), users_layout::kLastDate, 8);
    random.SetDate(user.bytes.data(), users_layout::kLastDate);
    random.SetNumber(user.bytes.data(), users_layout::kDownloadsK);
    const auto date_format = static_cast<DateFormat>(random.Next() % 3);
    UserLine fast, reference;
    ComposeUserLine(fast, user, date_format);
    ComposeUserLineFieldByField(reference, user, date_format);
    // ASSERT ends the test at the first difference, so one fault does not report up to 20000
    // times; the round tells which record it was.
    ASSERT_EQ(fast.bytes(), reference.bytes()) << "round " << round;
  }
}

TEST(UserLineTest, WritesWithoutHeapAllocation) {
  // Both texts are wider than their columns, so both writes take the field-by-field path. The
  // strings for the record are built here, before the counter is read.
  const UsersRecord user = User(std::string(35, 'N'), std::string(76, 'L'), "03-17-96", 65535);
  FixedSink sink;
  const long before = allocation_count;
  WriteUserLine(sink, user, DateFormat::kDayMonthYear);
  WriteUserLine(sink, user, DateFormat::kMonthDayYear);
  // Read before the expectations, so that nothing they allocate can enter the count.
  const long after = allocation_count;
  EXPECT_EQ(after - before, 0);
  // Shows that the lines really were written: 137 bytes each, with 4 for the unit and its blank
  // and 2 for CR LF.
  EXPECT_EQ(sink.bytes().size(), 2 * (35 + 76 + 1 + 8 + 6 + 5 + 4 + 2));
}

}  // namespace
}  // namespace callerscope
