// The door's one owner of signals. Each signal is routed by what it means for the call:
//   SIGHUP   while a caller's line is attached (or expected), the caller hung up: every line
//            drops carrier and the door ends through its carrier watchdog with exit code 0.
//            Without any caller's line (a local logon) the sysop's terminal went away: fatal.
//            A SIGHUP the door was started with ignored (nohup) stays ignored.
//   SIGTERM, SIGINT, SIGQUIT and the crashes (SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL): the
//            sysop's terminal and every caller's terminal are put back, then the process dies
//            by that same signal (the parent sees it; SIGQUIT and the crashes leave a core
//            where the limit allows).
//   SIGWINCH the sysop's terminal changed size.
//   SIGPIPE  ignored: a write to a closed socket or pipe is a hang-up (EPIPE), not the end.
#pragma once

#include "platform/host/host_layer.h"

namespace host {

// Installs the handlers; again after a program run by the door changed any of them. Cheap and
// safe to call more than once.
void InstallSignalHandlers();

// The name of a signal for people and logs ("SIGTERM"); "signal" for one it does not know.
const char* SignalName(int sig);

}  // namespace host
