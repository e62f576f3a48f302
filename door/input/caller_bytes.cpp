#include "door/input/caller_bytes.h"

#include "door/serial/com.h"

namespace quenlow::detail {
namespace {

constexpr std::uint8_t kCr = 13;
constexpr std::uint8_t kLf = 10;

bool holding = false;
std::uint8_t held = 0;
bool dropAfterCr = false;  // the next byte from the ring is looked at for the LF of a CR LF
bool lastFromCaller = false;

}  // namespace

bool CallerByteWaiting() {
  return holding || ComCharReady();
}

std::uint8_t ReadCallerByte() {
  if (holding) {
    holding = false;
    return held;
  }
  dropAfterCr = false;  // only the byte directly after the CR
  return ComReadChar();
}

bool TakeCallerKey(std::uint8_t& byte) {
  bool looking = dropAfterCr && !holding;
  byte = ReadCallerByte();
  // A telnet client's Enter is CR LF, or CR NUL passed through a BBS's STDIO hand-over.
  return !(looking && (byte == kLf || byte == 0));
}

void GiveBackCallerByte(std::uint8_t byte) {
  holding = true;
  held = byte;
}

void NoteKeySource(bool fromCaller) {
  lastFromCaller = fromCaller;
}

bool LastKeyFromCaller() {
  return lastFromCaller;
}

void NoteLineEnd(std::uint8_t key) {
  // A local key leaves it: the LF still follows the caller's CR on the line.
  if (lastFromCaller && key == kCr) dropAfterCr = true;
}

void ResetCallerBytesForTest() {
  holding = false;
  held = 0;
  dropAfterCr = false;
  lastFromCaller = false;
}
}  // namespace quenlow::detail
using namespace quenlow::detail;
