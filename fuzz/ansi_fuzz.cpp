// The local ANSI emulator on any byte stream, then the renderer on the video memory it left:
// nothing may go wrong in either, and the renderer's bytes may hold no control byte but those
// of its own SGR, cursor-position, cursor-visibility and erase sequences.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "door/core/door_info.h"
#include "door/output/local_ansi.h"
#include "platform/console.h"
#include "platform/host/console/terminal_render.h"
#include "platform/pc/screen.h"

namespace {

host::Frame frames[2];
host::RenderOutput out;
int cur = 0;

// Length of a sequence the renderer may write at p (ESC [ ...), 0 when it is not one.
std::size_t OwnSequence(const char* p, std::size_t n) {
  if (n < 3 || p[0] != '\x1b' || p[1] != '[') return 0;
  if (n >= 6 && p[2] == '?' && p[3] == '2' && p[4] == '5' && (p[5] == 'h' || p[5] == 'l')) return 6;
  std::size_t i = 2;
  while (i < n && ((p[i] >= '0' && p[i] <= '9') || p[i] == ';')) ++i;
  if (i < n && (p[i] == 'm' || p[i] == 'H' || p[i] == 'J')) return i + 1;
  return 0;
}

void CheckOutput(const char* p, std::size_t n) {
  for (std::size_t i = 0; i < n;) {
    unsigned char c = static_cast<unsigned char>(p[i]);
    if (c == 0x1b) {
      std::size_t len = OwnSequence(p + i, n - i);
      if (!len) std::abort();
      i += len;
      continue;
    }
    if (c < 0x20 || c == 0x7f) std::abort();
    if (c >= 0x80) {
      // Well-formed UTF-8, and no C1 control among the characters.
      std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
      if (!len || i + len > n) std::abort();
      char32_t u = c & (0x7F >> len);
      for (std::size_t k = 1; k < len; ++k) {
        unsigned char b = static_cast<unsigned char>(p[i + k]);
        if ((b & 0xC0) != 0x80) std::abort();
        u = (u << 6) | (b & 0x3F);
      }
      if (u >= 0x80 && u < 0xA0) std::abort();
      i += len;
      continue;
    }
    ++i;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ResetDoorInfo();
  crt::ResetForTest();
  // The first bytes choose the window and the terminal's size; the rest is the stream.
  int termRows = 25, termCols = 80;
  if (size >= 3) {
    if (data[0] & 1) crt::Window(1, 1, 80, 23);
    if (data[0] & 2)
      crt::Window(1 + data[1] % 40, 1 + data[2] % 12, 41 + data[1] % 40, 13 + data[2] % 13);
    if (data[0] & 4) {
      termRows = data[1] % 40;
      termCols = data[2] % 120;
    }
    data += 3;
    size -= 3;
  }
  // Half the stream in one write, the rest byte by byte, as a serial line delivers it.
  std::size_t half = size / 2;
  LocalWriteText(std::string_view(reinterpret_cast<const char*>(data), half));
  for (std::size_t i = half; i < size; ++i) LocalAnsiChar(data[i]);
  if (door.ansiBuffer.size() > 255) std::abort();

  host::Frame& next = frames[1 - cur];
  host::ComposeFrame(pc::DisplayMemory(), pc::CursorRow(), pc::CursorColumn(), pc::CursorVisible(),
                     termRows, termCols, next);
  host::RenderDiff(frames[cur], next, out);  // from what the last input left
  CheckOutput(out.bytes, out.size);
  cur = 1 - cur;
  host::Frame fresh;
  host::RenderDiff(fresh, next, out);  // and a full redraw
  CheckOutput(out.bytes, out.size);
  return 0;
}
