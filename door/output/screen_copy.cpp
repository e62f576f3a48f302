#include "door/output/screen_copy.h"

#include <cstring>

#include "door/core/door_info.h"
#include "platform/console.h"
#include "platform/hardware.h"

namespace quenlow::detail {
namespace {

constexpr std::uint16_t kCgaStatus = 0x3DA;
constexpr std::uint16_t kCgaMode = 0x3D8;
constexpr std::uint8_t kVerticalRetrace = 0x08;
// 80-column text, colour burst off, blink on; video enable (bit 3) clear.
constexpr std::uint8_t kModeVideoOff = 0x25;
constexpr int kRowBytes = 160;

// Guards memory: a bad rectangle would copy past the screen or the buffer.
bool ValidRectangle(int x1, int y1, int x2, int y2) {
  return x1 >= 1 && x1 <= x2 && x2 <= 80 && y1 >= 1 && y1 <= y2 && y2 <= 25;
}

template <class Copy>
void CopyRectangle(int x1, int y1, int x2, int y2, Copy copy) {
  if (!ValidRectangle(x1, y1, x2, y2)) return;
  std::uint8_t* video = pc::VideoMemory(door.videoSegment);
  int offset = ScreenOffset(x1, y1);
  std::size_t rowBytes = static_cast<std::size_t>(x2 - x1 + 1) * 2;
  std::size_t at = 0;
  VideoCopyBegin();
  for (int row = y1; row <= y2; ++row) {
    copy(video + offset, at, rowBytes);
    offset += kRowBytes;
    at += rowBytes;
  }
  VideoCopyEnd();
}

}  // namespace

int ScreenOffset(int x, int y) {
  return (y - 1) * kRowBytes + (x - 1) * 2;
}

void VideoCopyBegin() {
  if (!crt::CheckSnow()) return;
  while (!(pc::PortIn(kCgaStatus) & kVerticalRetrace)) {
  }
  pc::PortOut(kCgaMode, kModeVideoOff);
}

void VideoCopyEnd() {
  if (!crt::CheckSnow()) return;
  pc::PortOut(kCgaMode, pc::BiosModeByte());
}

void SaveScreen(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, void* buffer) {
  auto* out = static_cast<std::uint8_t*>(buffer);
  CopyRectangle(x1, y1, x2, y2, [out](std::uint8_t* video, std::size_t at, std::size_t n) {
    std::memcpy(out + at, video, n);
  });
}

void RestoreScreen(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
                   const void* buffer) {
  const auto* in = static_cast<const std::uint8_t*>(buffer);
  CopyRectangle(x1, y1, x2, y2, [in](std::uint8_t* video, std::size_t at, std::size_t n) {
    std::memcpy(video, in + at, n);
  });
}
}  // namespace quenlow::detail
using namespace quenlow::detail;
