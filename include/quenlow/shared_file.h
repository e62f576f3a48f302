// A text file shared by every node, read and appended under record locks, so two nodes at once
// never lose or tear a line. Lines end in CR LF (LF alone is read as a line end too). A path that
// starts with '/' is a Linux path, taken as it is; any other is a DOS path, mapped as every DOS
// path of the door: a drive letter optional (without one, the path starts at the working
// directory), a backslash or '/' between the parts, names matched without regard to case, at
// most 79 bytes.
#pragma once

#include <quenlow/str255.h>

// What follows is the kit library's exported interface (its internals are hidden).
#pragma GCC visibility push(default)

// Why a shared-file call failed: e.g. "cannot append to WALL.TXT: No space left on device".
struct SharedFileError {
  bool failed = false;  // true once a call failed
  Str255 text;          // why, for the caller or the log
};

// Appends one line (a line end added) under an exclusive lock, in one write; creates the file
// (mode 0644 less the umask) when missing. A last line left without its end gets one first.
// Only a regular file with a write bit, never a symbolic link. False with a clear reason in error.
bool SharedFileAppendLine(const Str255& path, const Str255& line, SharedFileError& error);

// Reads the last `count` lines (count <= the size of the array) under a shared lock into
// lines[0..n), oldest first; returns n (0 for a missing file, -1 with the reason in error).
// Looks back at most 1 MiB from the end: a line that starts before is cut to the part after.
int SharedFileReadLastLines(const Str255& path, Str255* lines, int count, SharedFileError& error);

#pragma GCC visibility pop
