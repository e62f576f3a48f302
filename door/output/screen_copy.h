// Copies of rectangles of the 80x25 text screen, cell by cell (character, attribute), between
// video memory at door.videoSegment and a buffer, with the CGA snow guard around the copy.
#pragma once

#include <cstdint>

namespace quenlow::detail {
// The whole screen in the layout of video memory: rows one after another, two bytes a cell.
struct ScreenImage {
  std::uint8_t bytes[4000];
};
// Four full-width rows in the same layout.
struct LineImage {
  std::uint8_t bytes[640];
};

// Byte offset of column x, row y (from 1, whole-screen) in video memory.
int ScreenOffset(int x, int y);

// Columns x1..x2 of rows y1..y2 into the buffer, which must hold (x2-x1+1)*(y2-y1+1)*2 bytes.
// A rectangle that is not within 1 <= x1 <= x2 <= 80, 1 <= y1 <= y2 <= 25 copies nothing.
void SaveScreen(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, void* buffer);
void RestoreScreen(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
                   const void* buffer);

// With the console's snow option on: wait for the vertical retrace and blank the display for
// the copy; then turn it on again with the BIOS's mode value. Nothing with the option off.
void VideoCopyBegin();
void VideoCopyEnd();
}  // namespace quenlow::detail
using namespace quenlow::detail;
