#include "door/input/dos_shell.h"

#include <cstdint>

#include "door/output/door_output.h"
#include "door/output/kit_texts.h"
#include "door/output/repaint.h"
#include "door/output/screen_copy.h"
#include "platform/big_data.h"
#include "platform/console.h"
#include "platform/dos.h"

namespace quenlow::detail {
namespace {

QUENLOW_BIG_DATA ScreenImage shellImage;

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

void DosShell() {
  int col = crt::WhereX();
  int row = crt::WhereY();
  std::int16_t fg = DoorGetForeground();
  std::int16_t bg = DoorGetBackground();
  SaveScreen(1, 1, 80, 25, &shellImage);

  DoorColor(14, 0);
  DoorWriteLn("");
  DoorWriteLn(Texts().sysopShell);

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
}  // namespace quenlow::detail
using namespace quenlow::detail;
