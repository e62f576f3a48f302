// The sysop's keys: those typed at the local keyboard, and those a wait that defers hot keys
// read and kept for the next key wait, in the order they were typed.
#pragma once

#include <cstdint>

namespace quenlow::detail {
// True when a kept key or a newly typed one waits.
bool LocalKeyWaiting();
// The next local key, kept ones first, in the console's form: the character code, or 0 and then
// the scan code for an extended key. Precondition: LocalKeyWaiting().
char ReadLocalKey();
// Keeps a key read during a wait that must not act on it (scan is used when code is 0). False,
// and nothing kept, when the small fixed store is full: the key must then stay unread.
bool KeepLocalKey(std::uint8_t code, std::uint8_t scan);
// True when the store has room for one more key.
bool LocalKeyRoom();

void ResetLocalKeysForTest();
}  // namespace quenlow::detail
using namespace quenlow::detail;
