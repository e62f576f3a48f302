// DoorReadKey (quenlow/input.h): keys decoded from the caller's terminal sequences and from the
// local keyboard's extended keys.
//
// From the caller, modifiers ignored (ESC [ 1 ; 5 A is Up):
//   Up/Down/Right/Left  ESC [ A..D, ESC O A..D      Home    ESC [ 1~, 7~, H; ESC O H
//   End    ESC [ 4~, 8~, F, K; ESC O F              PgUp    ESC [ 5~, V
//   PgDn   ESC [ 6~, U                              Insert  ESC [ 2~, @
//   Delete ESC [ 3~                                 F1..F4  ESC O P..S, ESC [ 11~..14~, ESC [ P..S
//   F1..F5 ESC [ [ A..E (the Linux console)         F5      ESC [ 15~, ESC O t
//   F6..F10 ESC [ 17~..21~                          F11, F12 ESC [ 23~, 24~
// An ESC with nothing after it for kEscQuietMs of the door's clock is Esc; an ESC followed by
// anything but '[' or 'O' is Esc, and that byte is the next key. A sequence of the right form
// that means no key here (ESC [ Z, ESC [ 99~, ESC [ ? 1 h) is swallowed whole; one cut short by
// quiet is swallowed as far as it came; one broken by a byte that cannot be part of it (a CR,
// another ESC) is swallowed up to that byte, which is the next key. Once a sequence started,
// it is read to its end even past the read's waitMs (at most kEscQuietMs a byte).
//
// From the local keyboard: an ordinary key is kChar (Esc: kEscape); the hot keys (F6, F7, F9,
// F10, Home, Alt+D) act as always and are never returned; the other extended keys (arrows, End,
// PgUp, PgDn, Ins, Del, F1..F5, F8, F11, F12) give their kinds, during a remote call too, as
// the sysop's ordinary keys are typed for the caller; any other extended key is swallowed.
#pragma once

#include <cstdint>

#include "quenlow/input.h"

namespace quenlow::detail {
// How long a lone ESC waits for the rest of a sequence.
inline constexpr std::int32_t kEscQuietMs = 100;

// The kind of a local extended key by its scan code, kNone for one without a kind.
DoorKeyKind LocalExtendedKind(std::uint8_t scan);
}  // namespace quenlow::detail
using namespace quenlow::detail;
