// The sysop's hot keys at the local keyboard, the DOS shell, and the resending of a saved screen.
#pragma once

#include <cstdint>

#include "door/output/screen_copy.h"

// Reads the key waiting at the local keyboard. An ordinary key is returned as typed; an
// extended key is acted on (F6, F7, F9, F10, Home, Alt+D) or swallowed, and gives 0.
std::uint8_t SysopKey();

// Resends rows 1 to 23 of a saved screen to the caller and the local screen (row 23 up to
// column 78), with a colour sequence for each change of attribute while the caller has ANSI.
void RepaintScreen(const ScreenImage& image);

// The DOS shell of Alt+D.
void DosShell();
