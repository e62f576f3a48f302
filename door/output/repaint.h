// Resending a saved screen to the caller and the local screen.
#pragma once

#include "door/output/screen_copy.h"

namespace quenlow::detail {
// Resends rows 1 to 23 of a saved screen to the caller and the local screen (row 23 up to
// column 78), with a colour sequence for each change of attribute while the caller has ANSI.
void RepaintScreen(const ScreenImage& image);
}  // namespace quenlow::detail
using namespace quenlow::detail;
