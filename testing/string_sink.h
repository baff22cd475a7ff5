// A list sink that keeps every byte written to it: the bytes of a card, a line or
// a block without a file.
#pragma once

#include <string>
#include <string_view>

#include "lists/list_sink.h"

namespace callerscope {

class StringSink : public ListSink {
 public:
  void Write(std::string_view bytes) override { bytes_.append(bytes); }
  const std::string& bytes() const { return bytes_; }
  void clear() { bytes_.clear(); }

 private:
  std::string bytes_;
};

}  // namespace callerscope
