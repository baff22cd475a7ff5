#include "lists/user_line.h"

#include "lists/text_layout.h"
#include "userbase/dates.h"

namespace callerscope {

void WriteUserLine(ListSink& list, const UsersRecord& user, char date_format) {
  GatheringSink out(list);
  out.Write(PadRight(user.Name(), 29));
  out.Write(PadRight(user.Location(), 25));
  out.Write(" ");
  out.Write(DateText(user.LastDate(), date_format));
  out.Write("      ");
  WriteRightAligned(out, user.DownloadsK(), 5);
  out.Write(" KBs");
  out.EndLine();
  out.Pass();
}

}  // namespace callerscope
