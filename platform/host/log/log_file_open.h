// Opening the call log so that nobody else chooses the file it appends to: every symbolic link
// on the path and on the paths links lead to (40 at most, as the kernel) is followed only where
// the kernel's protected-symlinks rule would follow it (the link is the door's user's, or its
// folder's owner's, or its folder is not a sticky world-writable one), whatever the rule is set
// to on this machine; the file itself is opened with O_NOFOLLOW in the folder the walk holds, and
// must be a regular file, a FIFO or a character device.
#pragma once

#include <cstddef>

#include "platform/host/log/log_layer.h"

namespace host {

enum class LogOpen {
  kOpen,     // fd is the log, opened O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY
  kFailed,   // the open failed (no permission, no folder, a FIFO nobody reads): err says why
  kRefused,  // the path is not safe to append to: why says what was found
};

// Non-blocking, so that a FIFO nobody reads fails at once instead of holding the door.
LogOpen OpenLogFile(const char* path, int& fd, int& err, char* why, std::size_t whySize);

}  // namespace host
