// The sysop's terminal: video memory drawn on it, its keys fed to the console, and the terminal
// put back on every kind of end.
//
// The local console is standard output when that is a terminal, or the controlling terminal
// (/dev/tty) when the caller's line is on standard input and output (DOOR_COMn=stdio), and
// never a terminal that is also a caller's line (compared by device). With none, the door runs
// headless: the same video memory, no keyboard. The terminal is written without blocking: a
// terminal that stops reading loses pictures, never holds back the call.
#pragma once

#include <cstdint>

#include "platform/host/console/console_layer.h"

namespace quenlow::host {

// A second screen of the sysop's beside the terminal: the attach socket, which registers itself
// (host::UseSysopAttach, platform/host/attach/sysop_attach.h, above the terminal). StartTerminal
// opens it, with or without a terminal; the main flow's hooks pump and draw it with the
// terminal; StopTerminal closes it first.
struct SecondScreen {
  bool (*start)() = nullptr;  // true when it is open (a headless door then has the hooks too)
  void (*stop)() = nullptr;
  void (*pump)() = nullptr;                   // its keys into the console's queue
  void (*draw)(bool force) = nullptr;         // at most every few dozen milliseconds unless forced
  std::int64_t (*keyTimeoutDue)() = nullptr;  // ns until it needs the door awake, -1: never
};
// Before StartTerminal.
// Filled in by: host::UseSysopAttach (platform/host/attach/sysop_attach.cpp).
void SetSecondScreen(const SecondScreen& screen);

// Takes the terminal: raw mode, screen drawn, keys read, signal handlers for the restore.
// Opens the second screen as well (the attach socket DOOR_SYSOP names), with or without a
// terminal. The door program's start calls it before the door starts. Does nothing when
// already started.
void StartTerminal();
// Draws the last screen and puts the terminal back: modes, colours, cursor shown where the door
// left it (the picture is not scrolled). Registered as the platform's final work; safe to call
// again.
void StopTerminal();

// Around the DOS shell: the terminal in its normal mode for the shell, then raw again and
// the whole screen drawn afresh.
void TerminalSuspend();
void TerminalResume();

// The restore for signal handlers: only async-signal-safe calls (write, tcsetattr, fcntl), no
// allocation, no locks; puts the terminal back once and then does nothing. Does not end the
// program itself (platform/host/process/signals.h does that).
void TerminalRestoreFromSignal();
// SIGWINCH: the terminal's size is read again before the next drawing. Signal-safe.
void TerminalNoteResize();

// The sysop's terminal for a program the door runs (the shell's standard I/O where that would
// otherwise be a caller's line); -1 when there is none.
int TerminalProgramFd();

// The caller's line named later (by the drop file) is the console's terminal: the console is
// given up at once (its modes put back, keys typed on it forgotten, nothing more drawn) and the
// door runs headless. Call before the line takes the descriptor. True when it was given up.
bool TerminalGiveUpForCallerLine(int fd);

// True while the terminal is drawn on (false when headless).
bool TerminalActive();

// Draws what changed now, whatever the time since the last drawing.
void TerminalDrawNow();

}  // namespace quenlow::host
namespace host = quenlow::host;
