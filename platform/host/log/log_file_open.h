// Opening the call log so that nobody else chooses the file it appends to. Every folder on the
// path, and every symbolic link followed, must belong to the door's user or root; a folder that
// others (group or world) can write is accepted only when it is sticky and the entry in it (link
// or file) is the door's user's or root's. The path is walked from "/" (a relative one from the
// working directory), links as the kernel counts them (40 at most); the file itself is opened
// with O_NOFOLLOW in the folder the walk holds, and must be a regular file, a FIFO or a
// character device.
#pragma once

#include <cstddef>

#include "platform/host/log/log_layer.h"

namespace quenlow::host {

enum class LogOpen {
  kOpen,     // fd is the log, opened O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY
  kFailed,   // the open failed (no permission, no folder, a FIFO nobody reads): err says why
  kRefused,  // the path breaks the rule above, or is of another kind: why names what and where
};

// Non-blocking, so that a FIFO nobody reads fails at once instead of holding the door.
LogOpen OpenLogFile(const char* path, int& fd, int& err, char* why, std::size_t whySize);

}  // namespace quenlow::host
namespace host = quenlow::host;
