// Centre as the lists define it, built up blank by blank: the reference that the
// list writers' WriteCentred must agree with.
#pragma once

#include <string_view>

#include "userbase/text.h"

namespace callerscope {

// The text centred in `width` blanks, the odd blank on the right; a text longer
// than the width comes back whole with one blank appended. A text holds at most
// 255 characters: a blank put in front then pushes the last one out.
Text Centre(std::string_view text, int width);

}  // namespace callerscope
