// The one-line entry of a user in AllLines and NewLines: name, location, the date
// of the last call and the downloaded kilobytes, 78 columns when the values fit.
#pragma once

#include "lists/list_sink.h"
#include "userbase/records.h"

namespace callerscope {

void WriteUserLine(ListSink& out, const UsersRecord& user, char date_format);

}  // namespace callerscope
