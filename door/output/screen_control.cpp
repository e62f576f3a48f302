// Erasing to the end of the row, the saved cursor and repeated characters: the small controls
// of quenlow/screen.h.
#include <cstring>

#include "door/core/door_info.h"
#include "door/output/door_output.h"
#include "door/output/screen.h"

namespace quenlow::detail {
namespace {

// A control sequence for an ANSI caller; a caller without ANSI gets nothing, nor does the
// sysop's screen, which shows what the caller sees.
void AnsiOnly(const char* seq) {
  if (door.ansiGraphics) DoorWrite(seq);
}

}  // namespace
}  // namespace quenlow::detail
using namespace quenlow::detail;

void DoorClearToEndOfLine() {
  AnsiOnly("\x1b[K");
}

// ESC [s and ESC [u, as ANSI.SYS had them: the BBS terminals (SyncTERM, NetRunner), PuTTY and
// xterm (while left and right margins are off, as they are unless a program sets them) take
// them, and the sysop's screen's emulator knows them.
void DoorSaveCursor() {
  AnsiOnly("\x1b[s");
}

void DoorRestoreCursor() {
  AnsiOnly("\x1b[u");
}

void DoorWriteRepeat(char ch, std::int32_t count) {
  if (count < 1) return;
  Str255 run;
  run.len = static_cast<std::uint8_t>(count < 255 ? count : 255);
  std::memset(run.data, ch, run.len);
  while (count >= 255) {
    DoorWrite(run);
    count -= 255;
  }
  run.truncate(static_cast<std::size_t>(count));
  if (count > 0) DoorWrite(run);
}
