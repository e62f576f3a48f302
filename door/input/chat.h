// Chat between the sysop at the local keyboard and the caller, started by F10. Split-screen
// chat gives each side a pane of its own; line chat, for a terminal without ANSI, runs both
// sides' text on one after the other.
#pragma once

#include <cstdint>

#include "quenlow/str255.h"

namespace quenlow::detail {
// Takes over both screens until the sysop presses Esc, then puts the caller's screen back as it
// was. The door may also end inside it (lost carrier, a watchdog of GetKey, F9).
void ChatMode();

// Split-screen word wrap of a full pane row. line holds the row's 79 characters and is cut back
// to the text before its last blank; carry gets the unfinished word after that blank followed by
// c, the character that did not fit. The moved word is erased from the screen. A row without a
// blank gets a line end and carry is c alone; a blank c leaves carry empty.
void WrapLastWord(Str255& line, Str255& carry, char c);

// Clears the pane of that colour (15 the sysop's rows 1 to 10, 11 the caller's rows 12 to 21)
// and carries its last four rows to its top. Other colours are ignored.
void ScrollChatPane(std::int16_t colour);

// Line chat's output of one character, moving the unfinished word to the next line when the
// character falls on column 80.
void LineChatChar(char c);
}  // namespace quenlow::detail
using namespace quenlow::detail;
