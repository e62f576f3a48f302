// A caller's line handed to a program the door runs (a file transfer, an editor) and taken back.
// The line's thread steps aside for the run. A telnet line reaches the program through a pty,
// with the telnet codec between on a thread of its own (binary both ways, FFh escaped); any other
// line is the program's own descriptor, as it is. Either way a thread watches the caller's
// carrier and the program's end meanwhile.
#pragma once

#include "platform/host/line/line_layer.h"
#include "quenlow/str255.h"

namespace quenlow::host {

// The program's side of a handed-over line.
struct ProgramLine {
  int in = -1, out = -1;  // its standard input and output (blocking)
  bool terminal = false;  // in is a pty the door made for it: its controlling terminal
};

// Takes COM com's line from the door: the door's output sent first, the line's thread stopped,
// a telnet line put in binary mode with a pty for the program. False with the reason (no such
// line, the caller gone, no pty) and the line left as it was.
bool HandLineToProgram(int com, ProgramLine& program, Str255& problem);
// The program runs (pidfd: readable once it ends, or -1): the watch starts. The pty's slave is
// the program's alone from now on.
void WatchProgramLine(int pidfd);
// True once the caller hung up while the program ran (carrier, end of file, a reset, SIGHUP).
bool ProgramLineHungUp();
// The program has ended: what it wrote last goes to the caller, bytes the caller sent that it
// did not take are the door's, the line's modes are back as they were and its thread runs again.
void TakeLineBack();

}  // namespace quenlow::host
namespace host = quenlow::host;
