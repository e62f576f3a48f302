// The caller's bytes as the key reads take them: a byte a decoder gave back comes first, and
// the LF (or NUL) of a line's CR LF (CR NUL) is dropped after a line, a choice or a decoded key
// ended on the caller's CR, so the next read waits for a real key.
#pragma once

#include <cstdint>

namespace quenlow::detail {
// True when a byte given back or a byte in the receive ring waits.
bool CallerByteWaiting();
// The next byte, a given-back one first. Precondition: CallerByteWaiting(). Drops nothing.
std::uint8_t ReadCallerByte();
// The next byte for a key read; false when it was the LF or NUL that follows a line's CR and
// is dropped (only the first byte after such a CR is looked at).
bool TakeCallerKey(std::uint8_t& byte);
// Gives one byte back: the next read takes it first (one byte at most is held).
void GiveBackCallerByte(std::uint8_t byte);

// Where the key a read returned came from: the caller's line or the local keyboard.
void NoteKeySource(bool fromCaller);
bool LastKeyFromCaller();
// A line, a choice or a decoded key ended on this key: a CR from the caller makes the next
// caller byte drop one LF or NUL.
void NoteLineEnd(std::uint8_t key);

void ResetCallerBytesForTest();
}  // namespace quenlow::detail
using namespace quenlow::detail;
