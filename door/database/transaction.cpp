// A transaction of the door's records: all of it or nothing, whatever another node does at the
// same moment.
#include <quenlow/str255.h>

#include "door/database/database_internal.h"
#include "platform/clock/clock.h"

namespace quenlow::detail {
namespace {

int Exec(sqlite3* db, const char* sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

bool Busy(int rc) {
  return (rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED;
}

}  // namespace
}  // namespace quenlow::detail
using namespace quenlow::detail;

bool DoorTransaction(sqlite3* db, const char* what, DoorTransactionBody body, void* context) {
  std::int64_t start = clockwork::MonotonicNs();
  for (;;) {
    int rc = Exec(db, "BEGIN IMMEDIATE");
    if (rc == SQLITE_OK) {
      rc = body(db, context);
      if (rc == SQLITE_OK || rc == SQLITE_DONE) rc = Exec(db, "COMMIT");
    }
    if (rc == SQLITE_OK) return true;
    // The message of the failed call, before the roll-back replaces it.
    Str255 message(sqlite3_errcode(db) == rc ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    if (!sqlite3_get_autocommit(db)) Exec(db, "ROLLBACK");
    database_detail::EndPendingCallIfAny();  // a call's end met while waiting: nothing is kept
    if (Busy(rc) && clockwork::MonotonicNs() - start < database_detail::kLockWaitNs) {
      if (!database_detail::PauseBeforeRetry()) database_detail::EndPendingCallIfAny();
      continue;
    }
    if (Busy(rc)) message = "another node has held the records for more than 10 seconds";
    database_detail::Report(what ? what : "", message.view());
    return false;
  }
}
