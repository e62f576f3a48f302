// quenlow-attach's work: connect to a door's attach socket, hand the door this terminal's keys
// and size, and show what the door draws; the terminal is put back on every end.
#pragma once

namespace attach {

// The process exit code: 0 after a detach or the door's end, 1 when the attach failed.
int RunAttach(const char* path);

}  // namespace attach
