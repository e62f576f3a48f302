// Showing a text file to the caller and on the local screen, line by line, with an optional
// page prompt after every 24 lines.
#pragma once

#include "platform/str255.h"

// Sends every line of the DOS text file fileName (opened exactly as named) through DoorWriteLn.
// With pause, every 24 lines the prompt "<S>top, <N>onstop, <ENTER> to continue" waits for S
// (stop here), N (no more prompts) or Enter. A file that cannot be opened shows nothing; a read
// error after the open is a run-time error.
void DisplayFile(const Str255& fileName, bool pause);
