// The door kit in one include: everything a door program calls.
#pragma once

#include <quenlow/call_clock.h>
#include <quenlow/door_info.h>
#include <quenlow/input.h>
#include <quenlow/output.h>
#include <quenlow/run.h>
#include <quenlow/str255.h>
#include <quenlow/version.h>

// Here go the includes of the door functions in their own headers:
//   quenlow/caller.h       the caller's name, ANSI, rate and time left as plain accessors
//   quenlow/line_input.h   DoorReadLine and DoorChoice
//   quenlow/shared_file.h  a text file shared by every node, under record locks
//   quenlow/log.h          DoorLog, a line in the call log from the door program
