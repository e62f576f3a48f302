// A program run with the caller's line as its standard input and output (a file transfer, an
// editor): the door layer starts it, waits while it runs and takes the line back. Below every
// folder of the Linux binding (platform/host/dos/line_program.cpp).
#pragma once

#include "quenlow/str255.h"

namespace quenlow::lineprog {

// Starts argv (argv[0] a program on PATH or a path, looked for first, the list ended by nullptr) on
// COM com's line, or with com 0 on the sysop's terminal (a local logon). Its standard error is
// /dev/null on a caller's line, the terminal on the local console; it gets nothing else of the
// door, its own process group and the signals' defaults. False with the reason when it could not
// start (the line given back as it was).
bool Start(int com, const char* const argv[], Str255& problem);
// True once the program has ended; status: its exit status (128 + the signal that ended it).
bool Ended(int& status);
// True once the caller hung up while the program ran.
bool CallerGone();
// Waits at most maxMs for the program's end, the caller's going or the sysop's keyboard (on a
// caller's line; the sysop's terminal is the program's in a local logon).
void Wait(int maxMs);
// Ends the program's process group: SIGHUP, then SIGKILL after a grace; returns once it ended.
// Nothing when no program runs.
void Stop();
// After the end: the line the door's again as it was (the sysop's terminal its own again), what
// the program wrote last sent. status as Ended's; -1 (and nothing done) when no program ran.
int Finish();

}  // namespace quenlow::lineprog
namespace lineprog = quenlow::lineprog;
