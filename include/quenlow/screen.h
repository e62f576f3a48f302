// Screen helpers on top of the door's output (quenlow/output.h): erasing, repeated characters,
// boxes, the saved cursor, formatted text with colour markup, numbers, a pager and a light-bar
// menu. Each call writes to both screens, as DoorWrite does, and allocates nothing. A caller
// with ANSI graphics gets ANSI sequences; a caller without (door.ansiGraphics 0) gets the plain
// form each contract names, and so does the sysop's screen then.
//
// Colour markup, in DoorWriteMarkup's text and DoorPrintf's format: {F} sets the foreground F
// (0..15) and keeps the background, {F,B} sets both (B 0..15), {{ is a literal {. Any other {
// is shown as it is ("{name}", "{16}"). A code is a DoorColor call, so a caller without ANSI
// graphics gets none of it.
#pragma once

#include <quenlow/str255.h>

#include <cstdint>

// What follows is the kit library's exported interface (its internals are hidden).
#pragma GCC visibility push(default)

// ---- Lines, characters, boxes, the cursor ----------------------------------------------------

// Erases from the cursor to the end of its row in the current colour (ESC [K); the cursor
// stays. Without ANSI graphics: nothing at all.
void DoorClearToEndOfLine();
// Writes the byte ch count times (nothing for a count below 1), as DoorWrite of that many
// bytes would, in any case.
void DoorWriteRepeat(char ch, std::int32_t count);

// The lines of DoorBox: code page 437 single (kSingle) or double (kDouble) lines.
enum class BoxLine : std::uint8_t { kSingle, kDouble };

// Draws the frame of a box in the current colour, its top left corner at column x, row y (from
// 1), width columns by height rows (each at least 2), and leaves the cursor inside it at x+1,
// y+1; the inside is not touched. The box is cut to columns 1..80 and rows 1..23 (the rows below
// are the sysop's status bar) and never writes column 80 of row 23, where the sysop's screen
// would scroll: a box reaching that corner ends at column 79. Nothing is drawn when what is
// left is narrower or lower than 2 or starts outside. Without ANSI graphics: the box in ASCII
// (+, - or =, |), its inside blank, each row written from the cursor's place after x-1 blanks
// and ended with a line end (y is not used; start it at the beginning of a line); it ends by
// column 79 and has at most 23 rows.
void DoorBox(std::int16_t x, std::int16_t y, std::int16_t width, std::int16_t height, BoxLine line);

// Saves the cursor's place (ESC [s). Without ANSI graphics: nothing at all.
void DoorSaveCursor();
// Puts the cursor back where DoorSaveCursor saved it (ESC [u). Without ANSI graphics: nothing.
void DoorRestoreCursor();

// ---- Formatted text and numbers --------------------------------------------------------------

// The text printf makes of format and the arguments. A longer one than 255 bytes is cut: its
// first 254 bytes and the mark '>' as the 255th.
Str255 DoorFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes what DoorFormat gives, with the colour markup in format acted on; the arguments' text
// is shown as it is, markup and all, so a caller's own text cannot change colours. More than
// 255 bytes of text (the markup not counted) are cut as DoorFormat cuts them. %n writes nothing.
void DoorPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes text with its colour markup acted on.
void DoorWriteMarkup(const Str255& text);
// Writes value in decimal ('-' first when negative). width above 0: right-aligned in that many
// columns, padded in front with pad (with pad '0' the sign comes before the zeros); width below
// 0: left-aligned in -width columns, padded behind with blanks. Padding stops at 255 bytes.
void DoorWriteNumber(std::int64_t value, std::int32_t width = 0, char pad = ' ');

// ---- The pager -----------------------------------------------------------------------------

// Shows the text file fileName (a Linux path when it starts with '/', else a DOS path) a page at
// a time, each page and its prompt fitting rows 1..23: after 22 rows of the sysop's screen (a
// line reaching column 80 takes more than one), when more follows, the pager's prompt
// (quenlow::DoorTexts::pagePrompt, bright white, cut at 79 bytes) waits for S (stop), N (the
// rest without prompts) or Enter (the next page), in either case; other keys are swallowed, and
// the prompt is erased before the next page. The file ends at its first 1Ah or before a SAUCE
// record (the 128-byte "SAUCE00" trailer and its "COMNT" block). Lines go out whole (CR LF or LF
// ends one), so ANSI art reaches an ANSI caller as drawn; a caller without ANSI graphics gets the
// text with the file's ANSI sequences left out. False when the file cannot be opened or read
// (nothing more shown); true when shown to its end or stopped. Waits through GetKey: the call's
// watchdogs and the sysop's keys work at the prompt.
bool DoorPageFile(const Str255& fileName);

// ---- The light-bar menu --------------------------------------------------------------------

// One item of a menu.
struct DoorMenuItem {
  const char* text;  // shown as it is (code page 437), cut to the menu's width
  char hotKey = 0;   // the key that moves the bar here (letters in either case); 0: none
};

// A menu: its items and where and how it is drawn.
struct DoorMenu {
  const DoorMenuItem* items = nullptr;  // count items
  std::int16_t count = 0;               // how many items
  std::int16_t x = 1;                   // the bar's first column, 1..79
  std::int16_t y = 1;                   // the first item's row, 1..23
  std::int16_t width = 0;               // the bar's columns; 0: the longest item's; never column 80
  std::int16_t rows = 0;                // the rows shown (more items scroll); 0: as many as fit
  std::int16_t fg = 7;                  // the items' colour
  std::int16_t bg = 0;                  // the items' background
  std::int16_t barFg = 15;              // the bar's colour
  std::int16_t barBg = 1;               // the bar's background
  char leaveKey = 0;                    // a key that leaves besides Esc (letters in either case)
};

// What DoorMenuChoose gives when the caller leaves the menu.
inline constexpr int kDoorMenuLeft = -1;

// Lets the caller pick an item and returns its index (0..count-1), or kDoorMenuLeft when the
// caller leaves (Esc or menu.leaveKey; at once for a menu without items). With ANSI graphics the
// items stand at x, y, the bar on item start: Up and Down move it a row (round from the last to
// the first), Home and End to the first and the last, PgUp and PgDn a screenful, an item's hot
// key to the next item with that key; more items than rows scroll; Enter picks. The colour is put
// back after. Without ANSI graphics: the items as a numbered list ("1. text", one a line), then
// the prompt (quenlow::DoorTexts::menuPrompt); the caller types a number and Enter; an empty line
// or the leave key leaves, anything else asks again. Waits through DoorReadKey (DoorReadLine
// without ANSI): guarded, the time left ticking on the status bar.
int DoorMenuChoose(const DoorMenu& menu, std::int16_t start = 0);

#pragma GCC visibility pop
