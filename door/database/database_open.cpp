// The door's database: one file in the door's data folder, shared by every node.
#include <quenlow/log.h>
#include <quenlow/output.h>
#include <quenlow/str255.h>

#include <cstring>

#include "door/database/database_internal.h"
#include "door/input/end_cause.h"
#include "platform/dos.h"

namespace quenlow::detail {
namespace {

constexpr std::size_t kFolderMax = 1024;
char doorFolder[kFolderMax + 1] = "";
// The folder as given to SQLite: DOOR_DATA's value is kept here while it is in use.
char sysopFolder[kFolderMax + 1] = "";

// The handles open now: a call that ends with a database open (a hang-up, the sysop's F9, a
// watchdog) closes them at the program's end, so SQLite ends its WAL file cleanly.
constexpr int kOpenMax = 8;
sqlite3* openHandles[kOpenMax] = {};

void CloseOpenDatabases() {
  for (sqlite3*& db : openHandles) {
    if (db) sqlite3_close_v2(db);
    db = nullptr;
  }
}

sqlite3** FreeHandleSlot() {
  for (sqlite3*& db : openHandles)
    if (!db) return &db;
  return nullptr;
}

// A plain file name: nothing that could name another folder or a hidden file.
bool PlainName(const char* name) {
  if (!name || !*name || *name == '.' || std::strlen(name) > 128) return false;
  for (const char* c = name; *c; ++c) {
    bool ok = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') ||
              *c == '.' || *c == '-' || *c == '_';
    if (!ok) return false;
  }
  return true;
}

// The door cannot go on without its records: the reason in the call log, then the call's end
// with it on both screens, as the door's other ends.
[[noreturn]] void EndForDatabase(std::string_view message) {
  Str255 text("The door's records cannot be opened: ");
  text.append(message);
  DoorLog(text.view());
  EndCall(EndCause::kRecordsUnusable, text);
}

// Runs one statement of the set-up; false with the handle's message on failure.
bool Setup(sqlite3* db, const char* sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

}  // namespace
}  // namespace quenlow::detail
using namespace quenlow::detail;

const char* DoorDataFolder() {
  Str255 env = dos::GetEnv("DOOR_DATA");
  if (env.size() == Str255::kMax) EndForDatabase("DOOR_DATA is longer than 254 characters");
  if (!env.empty()) {
    std::memcpy(sysopFolder, env.data, env.size());
    sysopFolder[env.size()] = 0;
    return sysopFolder;
  }
  return doorFolder[0] ? doorFolder : ".";
}

void DoorSetDataFolder(const char* folder) {
  std::size_t n = folder ? std::strlen(folder) : 0;
  if (n > kFolderMax) n = kFolderMax;
  if (n) std::memcpy(doorFolder, folder, n);
  doorFolder[n] = 0;
}

sqlite3* DoorOpenDatabase(const char* name) {
  if (!PlainName(name)) EndForDatabase("not a plain file name (letters, digits, '.', '-', '_')");
  sqlite3** slot = FreeHandleSlot();
  if (!slot) EndForDatabase("more than 8 databases open at once");
  const char* folder = DoorDataFolder();
  char path[kFolderMax + 160];
  std::size_t f = std::strlen(folder);
  std::memcpy(path, folder, f);
  path[f] = '/';
  std::strcpy(path + f + 1, name);

  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(
      path, &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW, nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_handler(db, database_detail::BusyWait, nullptr);
    // WAL lets other nodes read while one writes; the journal mode answers with its name.
    sqlite3_stmt* mode = nullptr;
    bool wal = sqlite3_prepare_v2(db, "PRAGMA journal_mode=WAL", -1, &mode, nullptr) == SQLITE_OK &&
               sqlite3_step(mode) == SQLITE_ROW &&
               std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(mode, 0)), "wal") == 0;
    sqlite3_finalize(mode);
    if (!wal || !Setup(db, "PRAGMA foreign_keys=ON; PRAGMA synchronous=NORMAL")) rc = SQLITE_ERROR;
    // A file that is no database shows only now, at the first read.
    if (rc == SQLITE_OK && !Setup(db, "SELECT count(*) FROM sqlite_schema")) rc = SQLITE_ERROR;
  }
  if (rc != SQLITE_OK) {
    database_detail::EndPendingCallIfAny();  // a call's end met while waiting comes first
    Str255 message(path);
    message.append(": ");
    message.append(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_close_v2(db);
    EndForDatabase(message.view());
  }
  *slot = db;
  dos::AddFinalWork(CloseOpenDatabases);  // once: a second registration is no new one
  return db;
}

void DoorCloseDatabase(sqlite3* db) {
  if (!db) return;
  for (sqlite3*& open : openHandles)
    if (open == db) open = nullptr;
  sqlite3_close_v2(db);
}
