#include "door/input/sysop_key.h"

#include "door/core/door_info.h"
#include "door/input/chat.h"
#include "door/output/ansi_color.h"
#include "door/output/door_output.h"
#include "door/output/status_line.h"
#include "platform/call_log.h"
#include "platform/console.h"
#include "platform/dos.h"

namespace {

enum Scan : std::uint8_t {
  kAltD = 0x20,
  kF6 = 0x40,
  kF7 = 0x41,
  kF9 = 0x43,
  kF10 = 0x44,
  kHome = 0x47,
};

ScreenImage shellImage;

// The command interpreter of the shell: COMSPEC as a DOS name when it is set; otherwise the
// sysop's own shell on Linux, or /bin/sh.
void RunCommandInterpreter() {
  Str255 comspec = dos::GetEnv("COMSPEC");
  if (!comspec.empty()) {
    dos::Exec(comspec, "");
    return;
  }
  Str255 shell = dos::GetEnv("SHELL");
  dos::ExecHost(shell.empty() ? Str255("/bin/sh") : shell, "");
}

}  // namespace

std::uint8_t SysopKey() {
  std::uint8_t key = static_cast<std::uint8_t>(crt::ReadKey());
  if (key != 0) return key;
  std::uint8_t scan = static_cast<std::uint8_t>(crt::ReadKey());
  switch (scan) {
    case kAltD:
      DosShell();
      break;
    case kF6:
      door.minutesLeft = static_cast<std::int16_t>(door.minutesLeft - 5);
      DrawStatusLine(false);
      break;
    case kF7:
      door.minutesLeft = static_cast<std::int16_t>(door.minutesLeft + 5);
      DrawStatusLine(false);
      break;
    case kF9:
      calllog::LogCallEnd("the sysop's F9");
      dos::Halt(0);
    case kF10:
      if (!door.inChat) ChatMode();
      break;
    case kHome:
      door.statusHelp = door.statusHelp ? 0 : 1;
      DrawStatusLine(true);
      break;
    default:
      break;  // any other extended key is swallowed
  }
  return 0;
}

void RepaintScreen(const ScreenImage& image) {
  std::uint8_t lastAttr = 0;
  const std::uint8_t* cells = image.bytes;
  for (int row = 1; row <= 23; ++row) {
    int lastCol = row == 23 ? 78 : 80;  // the last two cells of row 23 would scroll the caller
    for (int col = 1; col <= lastCol; ++col) {
      std::size_t at = static_cast<std::size_t>((row - 1) * 160 + (col - 1) * 2);
      std::uint8_t attr = cells[at + 1];
      if (door.ansiGraphics && attr != lastAttr) {
        lastAttr = attr;
        DoorWrite(AnsiColor(attr));
      }
      char ch = static_cast<char>(cells[at]);
      DoorWrite(Str255(std::string_view(&ch, 1)));
    }
  }
}

void DosShell() {
  int col = crt::WhereX();
  int row = crt::WhereY();
  std::int16_t fg = DoorGetForeground();
  std::int16_t bg = DoorGetBackground();
  SaveScreen(1, 1, 80, 25, &shellImage);

  DoorColor(14, 0);
  DoorWriteLn("");
  DoorWriteLn("Your sysop has dropped to DOS.....");

  int drive = dos::GetCurrentDrive();
  Str255 dir = dos::GetCurrentDir();

  crt::SetTextAttr(7);
  crt::ClrScr();
  crt::Write("Type EXIT to return to the door.....\r\n");

  // The run-time library of Linux takes over no interrupt vectors, so there are none to
  // exchange around the run; the serial handler stays in place and the caller's bytes keep
  // arriving in the ring.
  RunCommandInterpreter();

  dos::SetCurrentDrive(drive);
  dos::ChangeDir(dir);
  dos::CheckIo();  // a directory removed from within the shell ends the door with the I/O report

  RestoreScreen(1, 1, 80, 25, &shellImage);
  crt::GotoXY(col, row);
  DoorColor(fg, bg);
  DoorClearScreen();
  RepaintScreen(shellImage);
  DoorColor(fg, bg);
  DoorWrite(" \b");
  DoorGotoXY(static_cast<std::int16_t>(col), static_cast<std::int16_t>(row));
}
