// The sysop's hot keys at the local keyboard.
#pragma once

#include <cstdint>

namespace quenlow::detail {
// Reads the key waiting at the local keyboard. An ordinary key is returned as typed; an
// extended key is acted on (F6, F7, F9, F10, Home, Alt+D) or swallowed, and gives 0.
std::uint8_t SysopKey();

// The scan code of F9, the sysop's key that ends the call.
inline constexpr std::uint8_t kSysopQuitScan = 0x43;
// True for the scan codes of the hot keys (F6, F7, F9, F10, Home, Alt+D).
bool IsSysopHotKey(std::uint8_t scan);
// Acts on a hot key's scan code as SysopKey does (nothing for any other code).
void ActOnSysopHotKey(std::uint8_t scan);
}  // namespace quenlow::detail
using namespace quenlow::detail;
