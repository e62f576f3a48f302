// quenlow-attach's work: connect to a door's attach socket, hand the door this terminal's keys
// and size, and show what the door draws; the terminal is put back on every end.
#pragma once

#include <cstddef>
#include <cstdint>

namespace attach {

// How long the door's whole greeting line may take to come.
inline constexpr std::int64_t kGreetingTimeoutNs = 5'000'000'000;

// The process exit code: 0 after a detach or the door's end, 1 when the attach failed.
int RunAttach(const char* path);

// The socket at path, connected, once it is known to be a door this user may trust (the file's
// owner, its folder, the listener's credentials); -1 after the reason went to standard error.
int ConnectToDoor(const char* path);

// The door's first line, whole within timeoutNs: true when it let us in; a refusal (its reason
// shown with ShowPeerText), silence or anything else is reported on standard error.
bool ReadGreeting(int fd, std::int64_t timeoutNs);

// A peer's text for this terminal, into out (cut to fit): printable ASCII as it is, every other
// byte (C0, DEL, the C1 controls, any high byte) as \xNN.
void ShowPeerText(const char* text, char* out, std::size_t outSize);

}  // namespace attach
