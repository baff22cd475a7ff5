// A block of records that begins on a page boundary. The host copies a large
// read several times faster into such a block than into one that begins a few
// bytes past a boundary, as an ordinary allocation does.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <span>

namespace callerscope {

template <typename Record>
class RecordBuffer {
 public:
  explicit RecordBuffer(size_t count)
      : records_(static_cast<Record*>(::operator new(count * sizeof(Record), kAlignment))),
        count_(count) {
    std::uninitialized_value_construct_n(records_.get(), count);
  }

  size_t size() const { return count_; }
  Record& operator[](size_t i) { return records_.get()[i]; }
  const Record& operator[](size_t i) const { return records_.get()[i]; }
  // The first `count` records.
  std::span<Record> first(size_t count) { return std::span<Record>(records_.get(), count); }

 private:
  static constexpr std::align_val_t kAlignment{4096};
  struct Free {
    // Records are plain bytes: nothing to destroy.
    void operator()(Record* records) const { ::operator delete(records, kAlignment); }
  };
  std::unique_ptr<Record, Free> records_;
  size_t count_;
};

}  // namespace callerscope
