// The sysop's terminal: video memory drawn on it, its keys fed to the console, and the terminal
// put back on every kind of end.
//
// The local console is standard output when that is a terminal, or the controlling terminal
// (/dev/tty) when the caller's line is on standard input and output (DOOR_COMn=stdio). With
// neither, the door runs headless: the same video memory, no keyboard.
#pragma once

namespace host {

// Takes the terminal: raw mode, screen drawn, keys read, signal handlers for the restore.
// The lead's main calls it before the door starts. Does nothing when already started.
void StartTerminal();
// Draws the last screen and puts the terminal back: modes, colours, cursor shown and placed
// below the drawn screen. Registered as the platform's final work; safe to call again.
void StopTerminal();

// Around the DOS shell: the terminal in its normal mode for the shell, then raw again and
// the whole screen drawn afresh.
void TerminalSuspend();
void TerminalResume();

// The restore for signal handlers: only async-signal-safe calls (write, tcsetattr), no
// allocation, no locks; puts the terminal back once and then does nothing. Does not end the
// program itself. StartTerminal's handlers call it for SIGTERM, SIGINT, SIGQUIT and the
// crashes (SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL), then end as the signal would. SIGHUP is
// taken only if no handler is installed yet: with the caller on stdio it is the caller hanging
// up (HangUpLines, and the door goes on to meet lost carrier), otherwise it ends the door like
// SIGTERM. Any other handler that ends the program should call this first.
void TerminalRestoreFromSignal();

// True while the terminal is drawn on (false when headless).
bool TerminalActive();

// Draws what changed now, whatever the time since the last drawing.
void TerminalDrawNow();

}  // namespace host
