// The header block that opens every list and the closing block that ends it.
#pragma once

#include <string_view>

#include "lists/list_kind.h"
#include "lists/list_sink.h"

namespace callerscope {

// The title box, the creation stamp and an empty line; with `column_header` also
// the column header and its rule (the line lists).
void WriteHeaderBlock(ListSink& out, std::string_view sysop_name, std::string_view bbs_name,
                      std::string_view today_text, std::string_view now_text, bool column_header);

// The five lines of the closing block, with the variants of `kind`.
void WriteFooterBlock(ListSink& out, ListKind kind);

}  // namespace callerscope
