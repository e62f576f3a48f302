// Multitasker support: which environment the door runs under, found once at start-up, and
// giving up the rest of the time slice on every idle pass of the key wait.
#pragma once

#include <cstdint>

namespace quenlow::detail {
// The kinds, in the order they are tested.
constexpr std::int16_t kMultitaskerNone = 0;
constexpr std::int16_t kMultitaskerDesqview = 1;
constexpr std::int16_t kMultitaskerWindows = 2;
constexpr std::int16_t kMultitaskerOs2v20 = 3;
constexpr std::int16_t kMultitaskerOs2v21 = 4;
constexpr std::int16_t kMultitaskerLinux = 5;  // the door's platform runs on a Linux host

// Tries kinds 1 to 5 in order and records the first that answers; 0 when none does.
std::int16_t DetectMultitasker();
// The release action of the recorded kind; nothing for kind 0.
void ReleaseTimeSlice();

// Tests: whether the Linux host counts as present (on by default), and back to "not detected".
void SetLinuxHostDetectionForTest(bool on);
void MultitaskResetForTest();
}  // namespace quenlow::detail
using namespace quenlow::detail;
