// The framed card of one user in AllCards and NewCards: 15 lines and an empty one.
#pragma once

#include <cstdint>

#include "console/console.h"
#include "lists/list_sink.h"
#include "userbase/records.h"

namespace callerscope {

// Writes the card of the user at listing `position` (from 1). With `echo`, the
// user's Name is written to that console as a line of its own after line 5.
void WriteUserCard(ListSink& out, const UsersRecord& user, const UsersPbRecord& userspb,
                   uint32_t position, char date_format, Console* echo);

}  // namespace callerscope
