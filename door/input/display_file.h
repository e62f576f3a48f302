// Showing a text file to the caller and on the local screen: DisplayFile (quenlow/input.h), and
// the prompt at the end of each page that DoorPageFile shares.
#pragma once

#include <cstdint>

#include "quenlow/input.h"
#include "quenlow/str255.h"

namespace quenlow::detail {

// The pager's prompt at the end of a page (DisplayFile's and DoorPageFile's): prompt in bright
// white on black, the colour put back after, then waits for S, N or Enter (in either case) and
// gives it upper-cased; every other key is swallowed without an echo.
std::uint8_t AskAtPageEnd(const Str255& prompt);

}  // namespace quenlow::detail
using namespace quenlow::detail;
