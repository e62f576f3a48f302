// The door's output: every text, colour change, cursor move and screen clear goes to the local
// screen (through the local ANSI emulator) and then, while a caller is on line (baudRate not
// 0), to the caller. Colour and cursor control act only while the caller has ANSI graphics.
// Texts are code page 437; nothing here allocates.
#pragma once

#include <quenlow/str255.h>

#include <cstdint>

// What follows is the kit library's exported interface (its internals are hidden).
#pragma GCC visibility push(default)

// Writes s, byte by byte, on both screens (ANSI sequences in it are drawn locally too).
void DoorWrite(const Str255& s);
// DoorWrite(s), then a line end in light grey on black, then the colour that was current.
void DoorWriteLn(const Str255& s);
// fg 0..15, bg 0..15 (a background of 8..15 blinks); nothing at all without ANSI graphics.
void DoorColor(std::int16_t fg, std::int16_t bg);
// The foreground colour last set with DoorColor (0..15).
std::int16_t DoorGetForeground();
// The background colour last set with DoorColor (0..15).
std::int16_t DoorGetBackground();
// Both screens cleared (ANSI clear, or a form feed without ANSI), then the status bar redrawn.
void DoorClearScreen();
// Column x, row y, from 1; nothing at all without ANSI graphics.
void DoorGotoXY(std::int16_t x, std::int16_t y);

#pragma GCC visibility pop
