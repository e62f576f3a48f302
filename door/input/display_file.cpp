#include "door/input/display_file.h"

#include <cstdint>

#include "door/core/door_info.h"
#include "door/input/get_key.h"
#include "door/output/door_output.h"
#include "door/serial/com.h"
#include "platform/dos.h"

namespace quenlow::detail {
namespace {

constexpr int kLinesPerPage = 24;
constexpr char kPrompt[] = "<S>top, <N>onstop, <ENTER> to continue";
constexpr int kPromptLength = sizeof kPrompt - 1;
constexpr std::uint8_t kEnter = 13;

// Kept out of the stack: the reader's 4 KB buffer is part of the door's fixed memory.
dos::TextFile file;

void ErasePrompt() {
  for (int i = 0; i < kPromptLength; ++i) DoorWrite("\b \b");
}

}  // namespace

std::uint8_t AskAtPageEnd(const Str255& prompt) {
  std::int16_t fg = DoorGetForeground();
  std::int16_t bg = DoorGetBackground();
  DoorColor(15, 0);
  DoorWrite(prompt);
  DoorColor(fg, bg);
  for (;;) {
    std::uint8_t key = GetKey();
    if (key >= 'a' && key <= 'z') key = static_cast<std::uint8_t>(key - 'a' + 'A');
    if (key == 'S' || key == 'N' || key == kEnter) return key;
  }
}

}  // namespace quenlow::detail
using namespace quenlow::detail;

void DisplayFile(const Str255& fileName, bool pause) {
  dos::TextOpen(file, fileName);
  if (dos::IoResult() != 0) return;  // missing or unreadable: nothing shown, nothing said

  int lines = 0;
  bool nonstop = false;
  // The end is tested only after a line went out, so even an empty file writes one (empty) line
  // and a prompt due on the last line is still shown.
  for (;;) {
    Str255 line = dos::TextReadLine(file);
    dos::CheckIo();
    DoorWriteLn(line);
    ++lines;
    if (pause && lines >= kLinesPerPage && !nonstop) {
      lines = 0;
      std::uint8_t key = AskAtPageEnd(kPrompt);
      if (key == 'S') {
        dos::TextClose(file);
        return;
      }
      if (key == 'N') nonstop = true;
      ErasePrompt();
    }
    bool atEnd = dos::TextEof(file);
    dos::CheckIo();
    if (atEnd) break;
    // A caller who hung up gets no more of the file: the rest is not worked through for a
    // line that is gone, and the door's next wait ends the call.
    if (door.baudRate != 0 && !ComCarrier()) break;
  }
  dos::TextClose(file);
}
