// The lines of list bytes, as the tests and the fuzzers read them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace callerscope {

bool EndsWith(std::string_view bytes, std::string_view tail);
bool Contains(std::string_view bytes, std::string_view part);

// How often `part` (not empty) stands in `bytes`, none overlapping another.
size_t Occurrences(std::string_view bytes, std::string_view part);

// The number of CR LF line ends in `bytes`.
size_t CountLines(std::string_view bytes);

// The lines of CR LF text, without their ends; a last line without one is
// marked "<no line end>".
std::vector<std::string> Lines(std::string_view bytes);

}  // namespace callerscope
