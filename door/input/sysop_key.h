// The sysop's hot keys at the local keyboard.
#pragma once

#include <cstdint>

// Reads the key waiting at the local keyboard. An ordinary key is returned as typed; an
// extended key is acted on (F6, F7, F9, F10, Home, Alt+D) or swallowed, and gives 0.
std::uint8_t SysopKey();
