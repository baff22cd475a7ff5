// Where the list writers put their bytes: a list file through its buffer in a run,
// a string in tests. Lines end with CR LF.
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

// Keeps every byte written to it.
class StringSink : public ListSink {
 public:
  void Write(std::string_view bytes) override { bytes_.append(bytes); }
  const std::string& bytes() const { return bytes_; }
  void clear() { bytes_.clear(); }

 private:
  std::string bytes_;
};

}  // namespace callerscope
