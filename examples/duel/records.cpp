#include "records.h"

#include <quenlow/door.h>

sqlite3* OpenRecords() {
  sqlite3* db = DoorOpenDatabase("duel.db");
  int rc = sqlite3_exec(db,
                        "CREATE TABLE IF NOT EXISTS player(name TEXT PRIMARY KEY, "
                        "wins INTEGER NOT NULL DEFAULT 0, losses INTEGER NOT NULL DEFAULT 0, "
                        "draws INTEGER NOT NULL DEFAULT 0)",
                        nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) DoorDatabaseError(db, rc, "The records cannot be made");
  return db;
}

namespace {

// Adds one to a column of name's row (made when missing).
int Count(sqlite3* db, const Str255& name, const char* sql) {
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_bind_text(st, 1, name.data, name.size(), SQLITE_STATIC);
  if (rc == SQLITE_OK) rc = sqlite3_step(st);
  sqlite3_finalize(st);
  return rc;
}

constexpr const char* kWin =
    "INSERT INTO player(name, wins) VALUES(?1, 1) ON CONFLICT(name) DO UPDATE SET wins = wins + 1";
constexpr const char* kLoss =
    "INSERT INTO player(name, losses) VALUES(?1, 1) "
    "ON CONFLICT(name) DO UPDATE SET losses = losses + 1";
constexpr const char* kDraw =
    "INSERT INTO player(name, draws) VALUES(?1, 1) "
    "ON CONFLICT(name) DO UPDATE SET draws = draws + 1";

}  // namespace

bool RecordGame(sqlite3* db, const Str255& first, const Str255& second, bool draw) {
  return DoorTransaction(db, "The game cannot be recorded", [&](sqlite3* h) {
    int rc = Count(h, first, draw ? kDraw : kWin);
    return rc == SQLITE_DONE ? Count(h, second, draw ? kDraw : kLoss) : rc;
  });
}

void ShowTopTen(sqlite3* db) {
  DoorPrintf("{11}%-30s %6s %6s %6s{7}\r\n", "Top ten", "wins", "losses", "draws");
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db,
                              "SELECT name, wins, losses, draws FROM player "
                              "ORDER BY wins DESC, losses, draws DESC, name LIMIT 10",
                              -1, &st, nullptr);
  while (rc == SQLITE_OK && (rc = sqlite3_step(st)) == SQLITE_ROW) {
    DoorPrintf("%-30.30s", reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    for (int column = 1; column <= 3; ++column) DoorWriteNumber(sqlite3_column_int(st, column), 7);
    DoorWrite("\r\n");
    rc = SQLITE_OK;
  }
  sqlite3_finalize(st);
  if (rc != SQLITE_DONE) DoorDatabaseError(db, rc, "The top ten cannot be shown");
}
