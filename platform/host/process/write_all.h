// Writing a whole buffer to a descriptor, for the few writes that must go out whole (the
// telnet offer and the character-set question before a line's thread runs, quenlow-attach's
// screen and messages).
#pragma once

#include <cstddef>

#include "platform/host/host_layer.h"

namespace quenlow::host {

// Writes all n bytes. Retries after a signal (unless stop says to give up); on a descriptor
// that is full (non-blocking), waits for room at most waitMs in all (-1: without a limit). A
// socket is written without SIGPIPE. True when every byte went.
bool WriteAll(int fd, const void* bytes, std::size_t n, int waitMs = -1, bool (*stop)() = nullptr);

}  // namespace quenlow::host
namespace host = quenlow::host;
