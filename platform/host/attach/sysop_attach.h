// The attach socket: DOOR_SYSOP=PATH makes the door listen on a Unix-domain stream socket at
// PATH, so that a sysop can watch a door that runs without a terminal, type its hot keys and go
// again (quenlow-attach PATH). One sysop at a time, of the door's own user or root. The sysop
// sees the same frames as a local terminal and types through the same key decoder; the caller's
// line never reaches this socket. Nobody attached costs one descriptor in the door's wait.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/host/attach/attach_layer.h"

namespace quenlow::host {

// Makes the attach socket the second screen of the sysop's terminal (host::SetSecondScreen):
// host::StartTerminal then opens it, the main flow pumps and draws it with the terminal, and
// host::StopTerminal closes it. Before StartTerminal.
void UseSysopAttach();

// Opens the socket DOOR_SYSOP names (nothing without it). A problem with it is a start-up report
// (the local console, the call log, a headless sysop's standard error) and ends the program with
// exit code 0. True when the socket is open.
bool StartSysopAttach();

// Opens the socket at path: mode 0600, a stale socket of a dead door replaced, anything else
// refused. False with the reason in error.
bool OpenSysopSocket(const char* path, char* error, std::size_t errorSize);

// Draws the last picture for an attached sysop, lets it go, closes the socket and removes its
// file (when it is still the door's). Safe to call again.
void StopSysopAttach();

// The main flow's hooks, cheap while nobody is attached: the attached sysop's keys into the
// console's queue, and the screen drawn for it (at most every few dozen milliseconds unless
// forced; waitMs lets the last picture wait for a slow client).
void SysopAttachPump();
// Nanoseconds until the attached sysop's view needs the door awake: its unfinished key sequence,
// or the end of the note a refused Alt+D shows (-1: neither, or nobody attached). How long a wait
// may block.
std::int64_t SysopAttachKeyTimeoutDue();
// Tests: how long the Alt+D note stays (0: the door's own few seconds).
void SetAttachNoteDurationForTest(std::int64_t ns);
void SysopAttachDraw(bool force, int waitMs = 0);
// Takes the connections waiting on the socket (the idle wait's work when it is ready).
void SysopAttachAccept();

bool SysopAttached();

// For the fatal-signal path: removes the socket file, async-signal-safe.
void SysopAttachRemoveFromSignal();

}  // namespace quenlow::host
namespace host = quenlow::host;
