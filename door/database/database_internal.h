// What the database calls share: the reports and the wait for another node's lock.
#pragma once

#include <cstdint>
#include <string_view>

#include "quenlow/database.h"

namespace quenlow::database_detail {

// The longest wait for another node's lock, and for a transaction's retries, in all.
constexpr std::int64_t kLockWaitNs = 10'000'000'000;

// "what: message" in red on both screens and in the call log (the colours put back after).
void Report(std::string_view what, std::string_view message);

// SQLite's busy handler: waits a little for another node's lock with the call guarded; 0 (give
// up: SQLite returns SQLITE_BUSY) once kLockWaitNs have passed or when the call must end (the
// end is kept pending for kit code to carry out).
int BusyWait(void* context, int count);

// A short guarded pause between a transaction's tries; false when the call must end.
bool PauseBeforeRetry();

// Carries out a call's end that a wait inside SQLite passed up; returns when none is pending.
void EndPendingCallIfAny();

}  // namespace quenlow::database_detail
namespace database_detail = quenlow::database_detail;
