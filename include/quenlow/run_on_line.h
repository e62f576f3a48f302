// A program run on the caller's line: a file transfer (sz, rz) or an external editor.
#pragma once

// What follows is the kit library's exported interface (its internals are hidden).
#pragma GCC visibility push(default)

// Runs argv (argv[0] a program on PATH or a path; the list ends with nullptr) with the caller's
// line as its standard input and output (the sysop's terminal in a local logon) and returns its
// exit status (128 + signal when a signal ended it), or -1 with a report when it could not run.
// Lost carrier, the time limit and the sysop's F9 end it and the call; F10 and Alt+D wait for it.
int DoorRunOnLine(const char* const argv[]);

#pragma GCC visibility pop
