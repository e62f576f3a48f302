#include "door/output/door_output.h"

#include <cstdio>

#include "door/core/door_info.h"
#include "door/output/ansi_color.h"
#include "door/output/local_ansi.h"
#include "door/output/status_line.h"
#include "door/serial/com.h"
#include "platform/console.h"

namespace quenlow::detail {
namespace {

// The caller's copy. A connect rate with no port open (port 0 or beyond COM4 in the drop file)
// still hands every byte to ComSendChar, which drops bytes while no port is open and touches
// no I/O port then: the door behaves as with a caller who cannot hear it.
void SendToCaller(const Str255& s) {
  if (door.baudRate != 0) ComSendString(s);
}

}  // namespace

void ComSendString(const Str255& s) {
  for (std::size_t i = 0; i < s.size(); ++i) ComSendChar(s.at(i));
}
}  // namespace quenlow::detail
using namespace quenlow::detail;

void DoorWrite(const Str255& s) {
  LocalWrite(s);
  SendToCaller(s);
}

void DoorWriteLn(const Str255& s) {
  DoorWrite(s);
  std::uint8_t saved = crt::TextAttr();
  DoorColor(7, 0);
  Str255 lineEnd("\r\n");
  LocalWrite(lineEnd);
  SendToCaller(lineEnd);
  DoorColor(saved & 0x0F, saved >> 4);
}

void DoorColor(std::int16_t fg, std::int16_t bg) {
  if (!door.ansiGraphics) return;
  Str255 seq = AnsiColor(fg | (bg << 4));
  LocalWrite(seq);
  SendToCaller(seq);
}

std::int16_t DoorGetForeground() {
  return crt::TextAttr() & 0x0F;
}

std::int16_t DoorGetBackground() {
  return crt::TextAttr() >> 4;
}

// ANSI-BBS terminals home the cursor on ESC[2J, VT-style ones (xterm, the Linux console, tmux)
// clear without moving it, so the home is sent as well; the local emulator homes on either.
// A caller without ANSI gets the form feed alone: no escape sequence ever reaches it.
void DoorClearScreen() {
  DoorWrite(door.ansiGraphics ? Str255("\x1b[2J\x1b[H") : Str255("\f"));
  DrawStatusLine(false);
}

void DoorGotoXY(std::int16_t x, std::int16_t y) {
  if (!door.ansiGraphics) return;
  char seq[24];
  int n = std::snprintf(seq, sizeof seq, "\x1b[%d;%dH", y, x);
  DoorWrite(Str255(std::string_view(seq, static_cast<std::size_t>(n))));
}
