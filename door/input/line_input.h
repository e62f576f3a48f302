// Line input and one-key choices (public in quenlow/line_input.h), and what the two share: the
// key wait that passes over a telnet caller's LF after CR, and the erase on both screens.
#pragma once

#include <cstdint>

#include "quenlow/line_input.h"

// The next key for line input, from GetKey (with every guard and the sysop's hot keys), except
// that an LF coming first after the CR that ended the last line or choice is passed over: a
// telnet caller's Enter sends CR LF, and that LF must not end the next read.
std::uint8_t NextLineKey();
// The key that ended a line or a choice; a CR makes the next read pass over one LF.
void NoteLineEnd(std::uint8_t key);

// The keys of a terminal's cursor and function keys come as ESC [ ... or ESC O ... sequences;
// they edit and choose nothing, and must not land in a line as "[A" or pick the choice A.
struct EscapeSkip {
  enum class State : std::uint8_t { kNone, kEsc, kSequence } state = State::kNone;
  // True when the key belongs to such a sequence (ESC included) and is passed over.
  bool Skips(std::uint8_t key);
};

// Erases the character left of the cursor on both screens (BS, blank, BS).
void EraseOneCharacter();

// Back to the state at load: no LF to pass over (tests).
void ResetLineInputForTest();
