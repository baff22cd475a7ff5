#include "lists/user_line.h"

#include "lists/text_layout.h"
#include "userbase/dates.h"

namespace callerscope {
namespace {

// As PadRight; Name and Location are far below 255 characters, so nothing is cut.
void WritePadded(GatheringSink& out, std::string_view text, size_t width) {
  out.Write(text);
  if (text.size() < width) out.Fill(' ', width - text.size());
}

}  // namespace

void WriteUserLine(ListSink& list, const UsersRecord& user, char date_format) {
  GatheringSink out(list);
  WritePadded(out, user.Name(), 29);
  WritePadded(out, user.Location(), 25);
  out.Write(" ");
  out.Write(DateText(user.LastDate(), date_format));
  out.Write("      ");
  WriteRightAligned(out, user.DownloadsK(), 5);
  out.Write(" KBs");
  out.Write(kLineEnd);
  out.Pass();
}

}  // namespace callerscope
