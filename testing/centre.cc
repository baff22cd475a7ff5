/*
 * Centres a text by adding one blank on each side per step of the margin.
 */
#include "testing/centre.h"

#include <string>

namespace callerscope {

Text Centre(std::string_view text, int width) {
  std::string centred(text.substr(0, Text::kMaxSize));
  // Three characters in width 10 give margin 3 and size 9; the last blank makes 10.
  const int margin = (width - static_cast<int>(centred.size())) / 2;
  for (int i = 0; i < margin; ++i) {
    if (centred.size() == Text::kMaxSize) centred.pop_back();
    centred.insert(centred.begin(), ' ');
    if (centred.size() < Text::kMaxSize) centred.push_back(' ');
  }
  if (static_cast<int>(centred.size()) != width && centred.size() < Text::kMaxSize) {
    centred.push_back(' ');
  }
  return Text(centred);
}

}  // namespace callerscope
