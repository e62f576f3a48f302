// The status bar on local rows 24 and 25, which the caller never sees.
#pragma once

#include <cstdint>

namespace quenlow::detail {
// Draws the bar in attribute 70h in the layout door.statusHelp chooses; with clear, both rows
// are blanked first. Does nothing while door.statusLineOn is 0. The window, cursor and
// attribute of the text area are as they were afterwards.
void DrawStatusLine(bool clear);

// The local hardware cursor off and on again, with the shape read at the first of these calls.
void HideCursor();
void ShowCursor();
}  // namespace quenlow::detail
using namespace quenlow::detail;
