// The local ANSI emulator on any byte stream, then the renderer on the video memory it left:
// nothing may go wrong in either, and the renderer's bytes may hold no control byte but those
// of its own SGR, cursor-position, cursor-visibility and erase sequences.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "door/core/door_info.h"
#include "door/output/local_ansi.h"
#include "fuzz/terminal_bytes.h"
#include "platform/console.h"
#include "platform/host/console/terminal_render.h"
#include "platform/pc/screen.h"

namespace {

host::Frame frames[2];
host::RenderOutput out;
int cur = 0;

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
  CheckTerminalBytes(out.bytes, out.size);
  cur = 1 - cur;
  host::Frame fresh;
  host::RenderDiff(fresh, next, out);  // and a full redraw
  CheckTerminalBytes(out.bytes, out.size);
  return 0;
}
