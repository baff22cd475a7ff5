// The screens of a run, made of console operations: the banner, the status
// panel, the working screen and the final panel with the completion message.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/console.h"

namespace callerscope {

inline constexpr std::string_view kBannerText =
    "Callerscope v1.0 - Written by the Callerscope developers";
inline constexpr std::string_view kPanelTitle = "Callerscope Version 1.0";
inline constexpr std::string_view kCreditRow1 = "Written by the Callerscope developers";
inline constexpr std::string_view kCreditRow2 = "Reports and ideas: see the README";
inline constexpr std::string_view kWorkingText = "Working ...\r\n";
inline constexpr std::string_view kCompletedText = "\xFE Session successfully completed.";

// Takes the console over and writes the banner line at the cursor.
void ShowBanner(Console& console);
// The cleared screen with the status panel.
void ShowPanel(Console& console);
// The cleared screen with the working line; the names of the users follow it.
void ShowWorking(Console& console);
// The cleared screen with the status panel and the completion message.
void ShowFinal(Console& console);

// A frame from (left, top) to (right, bottom), screen columns and rows, with a
// shadow when `shadow` is 1 and its inside cleared to `panel_colour`; the frame
// is drawn in `frame_attr` on `panel_colour`. Ends with the whole screen as the
// window and the cursor at its top left.
void DrawPanel(Console& console, int32_t left, int32_t top, int32_t right, int32_t bottom,
               int32_t shadow, int32_t frame_attr, int32_t panel_colour);

}  // namespace callerscope
