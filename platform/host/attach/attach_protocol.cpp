// The attach socket's messages: a bounded parser for the door and the client's encoders.
#include "platform/host/attach/attach_protocol.h"

#include <cstring>

namespace quenlow::host {
namespace {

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
  p.body[p.have++] = byte;
  if (--p.need > 0) return;
  p.need = -1;
  if (p.type == kMsgKeys) {
    out.event = AttachEvent::kKeys;
    out.keys = p.body;
    out.keyCount = p.have;
    return;
  }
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
  if (n > 255) n = 255;
  out[0] = kMsgKeys;
  out[1] = static_cast<std::uint8_t>(n);
  std::memcpy(out + 2, keys, n);
  return n + 2;
}

std::size_t EncodeSizeMessage(int rows, int cols, std::uint8_t* out) {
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

std::size_t EncodeScreenMessage(const AttachScreen& screen, std::uint8_t* out) {
  auto byte = [](int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
  out[0] = kMsgScreen;
  out[1] = static_cast<std::uint8_t>(screen.cursorShape >> 8);
  out[2] = static_cast<std::uint8_t>(screen.cursorShape);
  out[3] = byte(screen.cursorRow);
  out[4] = byte(screen.cursorCol);
  out[5] = screen.bell ? kScreenBell : 0;
  std::memcpy(out + 6, screen.cells, kScreenCells);
  return kScreenMessageSize;
}

ScreenEvent ScreenParseBytes(ScreenParser& p, const std::uint8_t* bytes, std::size_t n,
                             std::size_t& used, AttachScreen& out) {
  used = 0;
  if (p.garbage) return ScreenEvent::kGarbage;
  while (used < n) {
    std::size_t want = kScreenMessageSize - p.have;
    std::size_t take = n - used < want ? n - used : want;
    std::memcpy(p.buf + p.have, bytes + used, take);
    // The header is looked at as soon as it is in: a peer that is not a door is found out at its
    // first bytes, not after 4 KB.
    std::size_t before = p.have;
    p.have += take;
    used += take;
    if (before == 0 && p.buf[0] != kMsgScreen) p.garbage = true;
    if (before < 6 && p.have >= 6 && (p.buf[5] & ~kScreenBell) != 0) p.garbage = true;
    if (p.garbage) return ScreenEvent::kGarbage;
    if (p.have < kScreenMessageSize) continue;
    p.have = 0;
    out.cursorShape = static_cast<std::uint16_t>(p.buf[1] << 8 | p.buf[2]);
    out.cursorRow = p.buf[3];
    out.cursorCol = p.buf[4];
    out.bell = (p.buf[5] & kScreenBell) != 0;
    std::memcpy(out.cells, p.buf + 6, kScreenCells);
    return ScreenEvent::kScreen;
  }
  return ScreenEvent::kNone;
}

}  // namespace quenlow::host
