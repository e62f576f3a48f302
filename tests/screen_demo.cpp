// A small program built from the terminal renderer, for the tmux tests: it puts a known screen
// into video memory and shows it, or reports the PC keys the terminal's key sequences decode to.
//
//   screen_demo paint          the test screen; q ends, z dies of SIGSEGV (crash restore)
//   screen_demo keys FILE      each key as hex on its own line in FILE ("00 3b" for F1); q ends
//   screen_demo shell          the test screen, then (on s) the terminal handed to sh and back
#include <signal.h>

#include <cstdio>
#include <cstring>

#include "platform/console.h"
#include "platform/host/console/terminal.h"
#include "platform/host/line/lines.h"
#include "platform/host/process/machine_start.h"
#include "platform/host/process/signals.h"
#include "platform/pc/screen.h"

namespace {

void Put(int col, int row, std::uint8_t ch, std::uint8_t attr) {
  std::uint8_t* cell = pc::DisplayMemory() + ((row - 1) * 80 + (col - 1)) * 2;
  cell[0] = ch;
  cell[1] = attr;
}

void PutText(int col, int row, const char* text, std::uint8_t attr) {
  for (int i = 0; text[i]; ++i) Put(col + i, row, static_cast<std::uint8_t>(text[i]), attr);
}

// The screen the tmux test expects: a double-line box, every foreground on every background,
// blinking cells, the control-code glyphs, and the status bar's colours on row 25.
void PaintTestScreen() {
  crt::SetTextAttr(0x07);
  crt::ClrScr();
  // Box on rows 1..3, columns 1..20.
  Put(1, 1, 0xC9, 0x1F);
  for (int c = 2; c < 20; ++c) Put(c, 1, 0xCD, 0x1F);
  Put(20, 1, 0xBB, 0x1F);
  Put(1, 2, 0xBA, 0x1F);
  PutText(2, 2, " Box \xB3 \xC4\xC5\xDB\xB0\xB1\xB2 ", 0x1E);
  for (int c = 16; c < 20; ++c) Put(c, 2, ' ', 0x1E);
  Put(20, 2, 0xBA, 0x1F);
  Put(1, 3, 0xC8, 0x1F);
  for (int c = 2; c < 20; ++c) Put(c, 3, 0xCD, 0x1F);
  Put(20, 3, 0xBC, 0x1F);
  // Rows 5..12: background 0..7; columns 1..16 on each: foreground 0..15, letter A..P.
  for (int bg = 0; bg < 8; ++bg)
    for (int fg = 0; fg < 16; ++fg)
      Put(1 + fg, 5 + bg, static_cast<std::uint8_t>('A' + fg),
          static_cast<std::uint8_t>(fg | (bg << 4)));
  // Row 14: blinking cells.
  PutText(1, 14, "Blink", 0x8E);
  PutText(7, 14, "Still", 0x0E);
  // Row 16: the glyphs of 01h..1Fh and 7Fh.
  for (int i = 1; i < 32; ++i) Put(i, 16, static_cast<std::uint8_t>(i), 0x07);
  Put(32, 16, 0x7F, 0x07);
  // Row 18: code page 437 letters and signs.
  PutText(1, 18, "\x80\x81\x82\x9B\xE1\xE3\xF8\xFE", 0x0A);
  // The status bar.
  for (int c = 1; c <= 80; ++c) Put(c, 25, ' ', 0x70);
  PutText(2, 25, "Status bar", 0x70);
  crt::Window(1, 1, 80, 23);
  crt::GotoXY(5, 20);
}

int Paint(bool withShell) {
  host::StartTerminal();
  PaintTestScreen();
  for (;;) {
    char k = crt::ReadKey();
    if (k == 'q' || k == 0x1A) break;
    if (k == 'z') raise(SIGSEGV);
    if (k == 'b') crt::Write("\a");
    if (k == 's' && withShell) {
      host::TerminalSuspend();
      // The test reads the file; a failure shows there as a missing or empty file.
      [[maybe_unused]] int status = std::system("stty -a > \"${DEMO_STTY:-/dev/null}\"");
      host::TerminalResume();
      crt::GotoXY(1, 22);
      crt::Write("back");
    }
  }
  host::StopTerminal();
  return 0;
}

int Keys(const char* path) {
  std::FILE* out = std::fopen(path, "w");
  if (!out) return 1;
  host::StartTerminal();
  crt::Write("ready");
  for (;;) {
    std::uint8_t k = static_cast<std::uint8_t>(crt::ReadKey());
    if (k == 'q' || k == 0x1A) break;
    if (k == 0) {
      std::uint8_t scan = static_cast<std::uint8_t>(crt::ReadKey());
      std::fprintf(out, "00 %02x\n", scan);
    } else {
      std::fprintf(out, "%02x\n", k);
    }
    std::fflush(out);
  }
  std::fclose(out);
  host::StopTerminal();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  host::StartMachine();
  // As the door starts: SIGHUP with a caller's line named is a hang-up, then the handlers.
  host::RouteHangUpsToLines();
  host::InstallSignalHandlers();
  if (argc >= 2 && std::strcmp(argv[1], "paint") == 0) return Paint(false);
  if (argc >= 2 && std::strcmp(argv[1], "shell") == 0) return Paint(true);
  if (argc >= 3 && std::strcmp(argv[1], "keys") == 0) return Keys(argv[2]);
  std::fprintf(stderr, "usage: screen_demo paint | shell | keys FILE\n");
  return 2;
}
