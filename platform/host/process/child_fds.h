// What a program the door runs (the sysop's shell) keeps of the door's descriptors: standard
// input, output and error, nothing else. A caller's line on any descriptor number, a socket or
// a log the door holds never reaches the program or anything it leaves running.
#pragma once

#include "platform/host/host_layer.h"

namespace quenlow::host {

// Closes every descriptor above 2. For the child between fork and exec: async-signal-safe, no
// allocation. close_range where the kernel has it, else a walk of /proc/self/fd, else every
// number below the descriptor limit.
void CloseDescriptorsAbove2();

// The walk of /proc/self/fd alone (false when /proc cannot be read), for the tests.
bool CloseDescriptorsAbove2ByWalk();

// Marks fd close-on-exec (a descriptor the door was handed, as its own are opened).
void MarkCloseOnExec(int fd);

}  // namespace quenlow::host
namespace host = quenlow::host;
