// Decoding the bytes a terminal sends for keys (xterm, VT220, rxvt, the Linux console) into
// the PC's keys: an ordinary key is its character code, an extended key is 0 then its scan
// code. Pure: the caller passes the time, so a lone Esc is told from a sequence by a timeout.
#pragma once

#include <cstdint>

#include "platform/host/console/console_layer.h"

namespace quenlow::host {

// A lone ESC with nothing after it for this long is the Esc key.
constexpr std::int64_t kEscTimeoutNs = 40'000'000;

struct KeyDecoder {
  std::uint8_t seq[24] = {};  // an escape sequence so far
  int seqLen = 0;
  std::int64_t seqStartNs = 0;
  char32_t utf8 = 0;  // a UTF-8 character so far
  int utf8Left = 0;
};

// Key bytes in the PC's form; room for what one input byte or one timeout can give.
struct PcKeys {
  std::uint8_t bytes[8] = {};
  int size = 0;
  void Key(std::uint8_t ch) {
    if (size < 8) bytes[size++] = ch;
  }
  void Extended(std::uint8_t scan) {
    if (size <= 6) {
      bytes[size++] = 0;
      bytes[size++] = scan;
    }
  }
};

// One byte from the terminal at time nowNs.
void DecodeKeyByte(KeyDecoder& d, std::uint8_t byte, std::int64_t nowNs, PcKeys& out);
// A sequence left unfinished for kEscTimeoutNs: a lone ESC gives Esc, ESC and a character an
// Alt key, anything longer is dropped.
void DecodeKeyTimeout(KeyDecoder& d, std::int64_t nowNs, PcKeys& out);
// True while a sequence waits for more bytes (the caller then looks again after the timeout).
bool KeyDecoderPending(const KeyDecoder& d);
// Nanoseconds from nowNs until DecodeKeyTimeout has something to decide (0: now), or -1 while
// no sequence waits: how long a wait for keys may block.
std::int64_t KeyDecoderDueInNs(const KeyDecoder& d, std::int64_t nowNs);

// PC scan codes of the extended keys.
namespace scan {
constexpr std::uint8_t kF1 = 0x3B, kF10 = 0x44, kF11 = 0x85, kF12 = 0x86;
constexpr std::uint8_t kHome = 0x47, kUp = 0x48, kPgUp = 0x49, kLeft = 0x4B, kRight = 0x4D;
constexpr std::uint8_t kEnd = 0x4F, kDown = 0x50, kPgDn = 0x51, kIns = 0x52, kDel = 0x53;
constexpr std::uint8_t kShiftTab = 0x0F, kCtrlAt = 0x03;
}  // namespace scan

}  // namespace quenlow::host
namespace host = quenlow::host;
