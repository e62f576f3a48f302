// The attach socket's messages: a bounded parser for the door and the client's encoders.
#include "platform/host/attach_protocol.h"

#include <cstring>

namespace host {
namespace {

// Kept in need beside -1 and -2; distinct from both and from any body count, so it is tested
// before them.
constexpr int kGarbageState = -3;

bool ValidSide(int v) {
  return v >= 1 && v <= kMaxTerminalSide;
}

}  // namespace

void AttachParseByte(AttachParser& p, std::uint8_t byte, AttachMessage& out) {
  out = AttachMessage{};
  if (p.need == kGarbageState) {
    out.event = AttachEvent::kGarbage;
    return;
  }
  if (p.need == -1) {
    if (byte != kMsgKeys && byte != kMsgSize) {
      p.need = kGarbageState;
      out.event = AttachEvent::kGarbage;
      return;
    }
    p.type = byte;
    p.need = -2;
    return;
  }
  if (p.need == -2) {
    // A zero length must be refused: need is tested only after a body byte is stored, so the next
    // message's type byte would be swallowed.
    bool fits = p.type == kMsgKeys ? byte >= 1 : byte == 4;
    if (!fits) {
      p.need = kGarbageState;
      out.event = AttachEvent::kGarbage;
      return;
    }
    p.need = byte;
    p.have = 0;
    return;
  }
  // The length came from one byte, so have stays within the 255 bytes of body.
  p.body[p.have++] = byte;
  if (--p.need > 0) return;
  p.need = -1;
  if (p.type == kMsgKeys) {
    out.event = AttachEvent::kKeys;
    // Points into the parser, so the keys must be used before the next message's body overwrites
    // them.
    out.keys = p.body;
    out.keyCount = p.have;
    return;
  }
  // Bytes 0, 25, 0, 80 give 25 rows and 80 columns.
  int rows = p.body[0] << 8 | p.body[1];
  int cols = p.body[2] << 8 | p.body[3];
  if (!ValidSide(rows) || !ValidSide(cols)) {
    p.need = kGarbageState;
    out.event = AttachEvent::kGarbage;
    return;
  }
  out.event = AttachEvent::kSize;
  out.rows = rows;
  out.cols = cols;
}

std::size_t EncodeKeysMessage(const std::uint8_t* keys, std::size_t n, std::uint8_t* out) {
  if (n == 0) return 0;
  // Keys past 255 are left out: 300 keys return 257, and 45 remain for the caller to encode.
  if (n > 255) n = 255;
  out[0] = kMsgKeys;
  out[1] = static_cast<std::uint8_t>(n);
  std::memcpy(out + 2, keys, n);
  return n + 2;
}

std::size_t EncodeSizeMessage(int rows, int cols, std::uint8_t* out) {
  // Keeps both sides within what ValidSide accepts: 0 becomes 1.
  auto clamp = [](int v) { return v < 1 ? 1 : v > kMaxTerminalSide ? kMaxTerminalSide : v; };
  rows = clamp(rows);
  cols = clamp(cols);
  out[0] = kMsgSize;
  out[1] = 4;
  out[2] = static_cast<std::uint8_t>(rows >> 8);
  out[3] = static_cast<std::uint8_t>(rows);
  out[4] = static_cast<std::uint8_t>(cols >> 8);
  out[5] = static_cast<std::uint8_t>(cols);
  return 6;
}

}  // namespace host
