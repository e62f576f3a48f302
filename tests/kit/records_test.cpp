// The records door's test, on the installed test kit: two calls, two visits counted.
#include <gtest/gtest.h>
#include <quenlow/database.h>
#include <quenlow/door.h>
#include <quenlow/testing.h>
#include <stdlib.h>

#include <string>

namespace {

namespace kit = quenlow::testing;

void Visit() {
  sqlite3* db = DoorOpenDatabase("visits.db");
  DoorTransaction(db, "Your visit cannot be counted", [](sqlite3* h) {
    return sqlite3_exec(h,
                        "CREATE TABLE IF NOT EXISTS visits(n INTEGER NOT NULL);"
                        "INSERT INTO visits SELECT 0 WHERE NOT EXISTS (SELECT 1 FROM visits);"
                        "UPDATE visits SET n = n + 1",
                        nullptr, nullptr, nullptr);
  });
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT n FROM visits", -1, &st, nullptr);
  sqlite3_step(st);
  DoorWriteLn(Str255("Visits: ") + std::to_string(sqlite3_column_int(st, 0)));
  sqlite3_finalize(st);
  DoorCloseDatabase(db);
}

TEST(RecordsTest, EachCallIsCounted) {
  char folder[] = "/tmp/records-test-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  DoorSetDataFolder(folder);
  for (const char* shown : {"Visits: 1", "Visits: 2"}) {
    kit::ResetDoor();
    kit::StartCaller();
    kit::ScriptedRun run = kit::RunScripted(Visit, {});
    EXPECT_TRUE(run.returned);
    EXPECT_NE(run.sent.find(shown), std::string::npos) << run.sent;
  }
  kit::ResetDoor();
  system((std::string("rm -rf ") + folder).c_str());
}

}  // namespace
