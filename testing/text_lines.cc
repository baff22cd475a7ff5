/*
 * Searches list bytes by plain substring matching, with CR LF as the only line end; a lone CR or
 * LF stays inside its line.
 */
#include "testing/text_lines.h"

namespace callerscope {

bool EndsWith(std::string_view bytes, std::string_view tail) { return bytes.ends_with(tail); }

bool Contains(std::string_view bytes, std::string_view part) {
  return bytes.find(part) != std::string_view::npos;
}

size_t Occurrences(std::string_view bytes, std::string_view part) {
  size_t n = 0;
  // Resumes behind each match, so "aa" counts once in "aaa"; an empty part would never advance and
  // would loop forever.
  for (size_t pos = bytes.find(part); pos != std::string_view::npos;
       pos = bytes.find(part, pos + part.size())) {
    ++n;
  }
  return n;
}

size_t CountLines(std::string_view bytes) { return Occurrences(bytes, "\r\n"); }

std::vector<std::string> Lines(std::string_view bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  // "a\r\nb" gives "a" and "b<no line end>", while "a\r\n" gives "a" alone.
  while (start < bytes.size()) {
    const size_t end = bytes.find("\r\n", start);
    if (end == std::string_view::npos) {
      lines.push_back(std::string(bytes.substr(start)) + "<no line end>");
      break;
    }
    lines.emplace_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

}  // namespace callerscope
