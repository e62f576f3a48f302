// A door that keeps a record every node shares: how many callers came, counted in SQLite.
#include <quenlow/database.h>
#include <quenlow/door.h>

namespace {

int CountCaller(sqlite3* db) {
  return sqlite3_exec(db,
                      "CREATE TABLE IF NOT EXISTS visits(n INTEGER NOT NULL);"
                      "INSERT INTO visits SELECT 0 WHERE NOT EXISTS (SELECT 1 FROM visits);"
                      "UPDATE visits SET n = n + 1",
                      nullptr, nullptr, nullptr);
}

void Visit() {
  sqlite3* db = DoorOpenDatabase("visits.db");
  if (DoorTransaction(db, "Your visit cannot be counted", CountCaller))
    DoorWriteLn("Thanks for calling!");
  DoorCloseDatabase(db);
}

}  // namespace

int main(int argc, char** argv) {
  return quenlow::RunDoor(argc, argv, {"records", "1.0", Visit});
}
