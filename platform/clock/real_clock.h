// Linux's monotonic clock as it is, whatever the manual clock of the tests says: for the host's
// own timing (redraw and bell pacing, the sysop console's notes) and the clock's real mode.
#pragma once

#include <cstdint>

namespace quenlow::host {

// CLOCK_MONOTONIC in nanoseconds.
std::int64_t MonotonicNs();

}  // namespace quenlow::host
namespace host = quenlow::host;
