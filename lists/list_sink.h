// Where the list writers put their bytes: a list file through its buffer in a run,
// a string in tests (testing/string_sink.h). Lines end with CR LF.
#pragma once

#include <string>
#include <string_view>

namespace callerscope {

inline constexpr std::string_view kLineEnd = "\r\n";

class ListSink {
 public:
  virtual ~ListSink() = default;
  virtual void Write(std::string_view bytes) = 0;

  void EndLine() { Write(kLineEnd); }
  void WriteLine(std::string_view bytes) {
    Write(bytes);
    EndLine();
  }
};

// Gathers many small writes in place and passes them on to `out` as one write
// when it fills and when Pass is called: one entry of a list reaches the list
// file as a few large pieces. What is not passed on is dropped at its end (a
// destructor must not throw), so a writer passes before it returns.
class GatheringSink final : public ListSink {
 public:
  explicit GatheringSink(ListSink& out) : out_(out) {}
  GatheringSink(const GatheringSink&) = delete;
  GatheringSink& operator=(const GatheringSink&) = delete;

  void Write(std::string_view bytes) override {
    if (bytes.size() > sizeof bytes_ - size_) {
      Pass();
      if (bytes.size() > sizeof bytes_) {
        out_.Write(bytes);
        return;
      }
    }
    bytes.copy(bytes_ + size_, bytes.size());
    size_ += bytes.size();
  }

  // Room for `count` bytes (at most the buffer's size) after what is gathered;
  // the caller fills some of them and then calls Commit with how many.
  char* Room(size_t count) {
    if (count > sizeof bytes_ - size_) Pass();
    return bytes_ + size_;
  }
  void Commit(size_t count) { size_ += count; }

  void Pass() {
    if (size_ == 0) return;
    const size_t size = size_;
    size_ = 0;
    out_.Write(std::string_view(bytes_, size));
  }

 private:
  ListSink& out_;
  char bytes_[4096];
  size_t size_ = 0;
};

}  // namespace callerscope
