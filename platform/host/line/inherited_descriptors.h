// The descriptors the door was started with. Only one of those can be a caller's line: a
// descriptor the door opened itself (its call log, the sysop's terminal) never is, whatever
// number a setting names, and neither is a file, a directory or a host's listening socket.
#pragma once

#include "platform/host/line/line_layer.h"
#include "quenlow/str255.h"

namespace quenlow::host {

// Notes every descriptor open right now, with its kind and identity (device and inode). Called
// first thing in the program, before the door opens anything of its own; again after
// ForgetInheritedDescriptorsForTest.
void NoteInheritedDescriptors();

// True when fd may be a caller's line: it is open, it is the same open file the door was started
// with (when NoteInheritedDescriptors ran), and it is a connected socket, a terminal, or a pipe or
// FIFO. False with the reason for people in why ("descriptor 3 is a regular file, not a caller's
// line"). Looks, never reads or writes.
bool CheckInheritedLineFd(int fd, Str255& why);

// Tests: nothing noted, so every open descriptor counts as inherited (its kind is still checked).
void ForgetInheritedDescriptorsForTest();

}  // namespace quenlow::host
namespace host = quenlow::host;
