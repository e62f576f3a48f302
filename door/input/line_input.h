// Line input and one-key choices (public in quenlow/line_input.h), and what the two share: the
// sequences they pass over and the erase on both screens. The LF of a caller's CR LF after a
// line is dropped by every key read (caller_bytes.h).
#pragma once

#include <cstdint>

#include "quenlow/line_input.h"

namespace quenlow::detail {
// The keys of a terminal's cursor and function keys come as ESC [ ... or ESC O ... sequences;
// they edit and choose nothing, and must not land in a line as "[A" or pick the choice A.
struct EscapeSkip {
  enum class State : std::uint8_t { kNone, kEsc, kSequence } state = State::kNone;
  // True when the key belongs to such a sequence (ESC included) and is passed over.
  bool Skips(std::uint8_t key);
};

// Erases the character left of the cursor on both screens (BS, blank, BS).
void EraseOneCharacter();

// Back to the state at load, for every key read of this folder: no LF to drop, no byte given
// back, no kept local key, no pending end of the call, the inactivity count unstarted (tests).
void ResetLineInputForTest();
}  // namespace quenlow::detail
using namespace quenlow::detail;
