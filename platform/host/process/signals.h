// The door's one owner of signals: the handlers are installed once, here, and what a signal
// means is routed to the parts that registered for it. Nothing here knows those parts; each
// registers its own piece when it starts (the call log, the sysop's terminal, the attach socket,
// the caller's lines).
//   SIGHUP   while the hang-up action says so (the lines: a caller's line is attached or
//            expected), the caller hung up: the door ends through its carrier watchdog with exit
//            code 0. Otherwise the sysop's terminal went away: fatal. A SIGHUP the door was
//            started with ignored (nohup) stays ignored.
//   SIGTERM, SIGINT, SIGQUIT and the crashes (SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL): the
//            restores run in the order registered (the log's end line, the terminals put back,
//            the attach socket removed), then the process dies by that same signal (the parent
//            sees it; SIGQUIT and the crashes leave a core where the limit allows).
//   SIGWINCH the resize action (the sysop's terminal changed size).
//   SIGPIPE  ignored: a write to a closed socket or pipe is a hang-up (EPIPE), not the end.
//   SIGXFSZ  ignored: a write past the file-size limit fails (EFBIG) as a full disk would.
#pragma once

#include <signal.h>

#include "platform/host/host_layer.h"

namespace quenlow::host {

// Work done by a fatal signal's handler before the process dies by the signal: only
// async-signal-safe calls. Run in the order registered; the same function twice counts once.
// More than a fixed few is a start-up fault.
// Filled in by: the call log (log/call_log.cpp), the terminal (console/terminal.cpp), the lines
// (line/line_open.cpp) and the attach socket (attach/sysop_attach.cpp).
void AddSignalRestore(void (*restore)(int sig));
// SIGHUP's meaning: the action returns true when it took the signal as the caller hanging up.
// Without one, or when it returns false, SIGHUP is fatal. Async-signal-safe.
// Filled in by: host::RouteHangUpsToLines (line/line_open.cpp).
void SetHangUpAction(bool (*hangUp)());
// SIGWINCH's action (async-signal-safe).
// Filled in by: host::StartTerminal (console/terminal.cpp).
void SetResizeAction(void (*resize)());

// Installs the handlers; once for the program (later calls do nothing). Before anything of the
// door may be hit by a signal; the registrations may come before or after it.
void InstallSignalHandlers();

// The signals whose handlers act for the door, which a thread other than the program's keeps
// blocked (a line's thread is started with them blocked).
sigset_t ProgramThreadSignals();

// A program the door runs (the sysop's shell) and the door waiting for it. While it runs, Ctrl-C
// and Ctrl-\ typed in it are its own: the door ignores SIGINT and SIGQUIT, as system(3) does,
// and takes its handlers back when the program ended.
void BeginChildWait();
void EndChildWait();
// In the forked child before exec: SIGPIPE, SIGXFSZ, SIGINT, SIGTERM, SIGHUP and SIGQUIT back to
// their defaults (an ignored one would be inherited by the program). Async-signal-safe.
void SetChildSignalDispositions();

// The name of a signal for people and logs ("SIGTERM"); "signal" for one it does not know.
const char* SignalName(int sig);

}  // namespace quenlow::host
namespace host = quenlow::host;
