// Reports of the door's records: on both screens, where the caller and the sysop read them, and
// in the call log, where the sysop finds them later.
#include <quenlow/log.h>
#include <quenlow/output.h>
#include <quenlow/str255.h>

#include "door/database/database_internal.h"

namespace quenlow::database_detail {

void Report(std::string_view what, std::string_view message) {
  Str255 text(what.empty() ? std::string_view("The door's records") : what);
  text.append(": ");
  text.append(message);
  std::int16_t fg = DoorGetForeground(), bg = DoorGetBackground();
  DoorColor(12, 0);
  DoorWriteLn(text);
  DoorColor(fg, bg);
  DoorLog(text.view());
}

}  // namespace quenlow::database_detail

bool DoorDatabaseError(sqlite3* db, int rc, const char* what) {
  database_detail::EndPendingCallIfAny();
  // The handle's message describes its last call; a code from elsewhere gets SQLite's text.
  const char* message = db && sqlite3_errcode(db) == rc ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  database_detail::Report(what ? what : "", message ? message : "unknown error");
  return false;
}
