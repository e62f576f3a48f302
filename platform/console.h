// The text-mode console library the door writes the local screen with: a text window, the cursor
// within it, the current text attribute, clearing, character output with BEL, BS, CR and LF, and
// the local keyboard. It works on the PC model's video memory; platform/host draws that memory on
// the sysop's terminal and feeds the terminal's keys in.
#pragma once

#include <cstdint>
#include <string_view>

#include "quenlow/str255.h"

namespace quenlow::crt {

// The window, in whole-screen columns 1..80 and rows 1..25. Invalid windows are ignored.
void Window(int x1, int y1, int x2, int y2);
// Cursor column and row relative to the window, from 1.
int WhereX();
int WhereY();
// Places the cursor relative to the window; the values are taken as 8-bit, and a position
// outside the window is ignored.
void GotoXY(int x, int y);

std::uint8_t TextAttr();
void SetTextAttr(std::uint8_t attr);

void ClrScr();  // the window filled with blanks in the current attribute, cursor top left
void ClrEol();  // from the cursor to the window's right edge

// One character at the cursor in the current attribute: BEL sounds, BS moves left (not past the
// window's left edge), CR goes to column 1, LF one row down (scrolling at the bottom); any other
// byte is shown as its glyph, wrapping at the right edge and scrolling at the bottom.
void WriteChar(char c);
void Write(std::string_view bytes);

// ---- Keyboard ------------------------------------------------------------------------------
bool KeyPressed();
// The next key: its character code, or 0 and then the scan code for an extended key. Waits.
char ReadKey();
// One line typed with editing (BS, Esc). False when the keyboard's input has ended for good.
bool ReadLine(Str255& line);

// Test keyboard: keys queued as if typed.
void PushKey(std::uint8_t ch);
void PushExtendedKey(std::uint8_t scan);
void PushKeys(std::string_view text);
void SetKeyboardEnded(bool ended);
// Forgets every key typed and not yet read (the keyboard turned out not to be the sysop's).
void DropTypedKeys();

// ---- Misc -----------------------------------------------------------------------------------
void Delay(int ms);
void SetCheckSnow(bool on);
bool CheckSnow();
std::uint8_t LastMode();  // the text mode at program start: 7 is monochrome

// Back to the state at program start (tests).
void ResetForTest();

}  // namespace quenlow::crt
namespace crt = quenlow::crt;
