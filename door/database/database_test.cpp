// The door's records as a door uses them, run by the test kit: the file in the data folder, its
// modes, reports in the door's words, transactions that keep all or nothing, and another node's
// lock waited for with the call still guarded. The nodes are real processes sharing one file.
#include "quenlow/database.h"

#include <gtest/gtest.h>
#include <quenlow/output.h>
#include <quenlow/testing.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/host/process/signals.h"
#include "platform/testing/temp_dir.h"

namespace kit = quenlow::testing;

namespace {

std::string folder;  // the test's data folder
std::string lastScreenText;

// The sysop's screen rows 1..23 as one text (a full row goes on into the next).
std::string Screen() {
  std::string all;
  for (int row = 1; row <= 23; ++row) {
    std::string text = kit::ScreenRow(row);
    all += text + (text.size() < 80 ? "\n" : "");
  }
  return all;
}

// Reads one integer with the shell's sqlite3 view of the file: what another program sees.
long long Query(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  long long v = -1;
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
    v = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  sqlite3_close(db);
  return v;
}
std::string QueryText(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* st = nullptr;
  std::string v;
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
    v = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  sqlite3_finalize(st);
  sqlite3_close(db);
  return v;
}

int Exec(sqlite3* db, const char* sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

class DoorDatabase : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = dir.path();
    unsetenv("DOOR_DATA");
    kit::ResetDoor();
    kit::StartCaller({.name = "Ann Lee"});
    DoorSetDataFolder(folder.c_str());
  }
  void TearDown() override {
    unsetenv("DOOR_DATA");
    DoorSetDataFolder(nullptr);
    kit::ResetDoor();
  }
  std::string Path(const char* name) const { return folder + "/" + name; }

  testing_support::TempDir dir;
};

// Counts in a table of one row, created when missing.
int AddOne(sqlite3* db) {
  int rc = Exec(db,
                "CREATE TABLE IF NOT EXISTS counter(n INTEGER NOT NULL);"
                "INSERT INTO counter SELECT 0 WHERE NOT EXISTS (SELECT 1 FROM counter);"
                "UPDATE counter SET n = n + 1");
  return rc;
}

TEST_F(DoorDatabase, OpensInTheDataFolderInWalModeWithForeignKeys) {
  static long long foreignKeys;
  static std::string mode;
  kit::ScriptedRun run = kit::RunScripted(
      +[] {
        sqlite3* db = DoorOpenDatabase("scores.db");
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA foreign_keys", -1, &st, nullptr);
        sqlite3_step(st);
        foreignKeys = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &st, nullptr);
        sqlite3_step(st);
        mode = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
        DoorTransaction(db, "The scores cannot be saved", AddOne);
        DoorCloseDatabase(db);
      },
      {});
  EXPECT_TRUE(run.returned) << run.console;
  EXPECT_EQ(foreignKeys, 1);
  EXPECT_EQ(mode, "wal");
  EXPECT_EQ(Query(Path("scores.db"), "SELECT n FROM counter"), 1);
}

TEST_F(DoorDatabase, TheSysopsDataFolderWinsOverTheDoors) {
  testing_support::TempDir sysops;
  setenv("DOOR_DATA", sysops.path().c_str(), 1);
  kit::ScriptedRun run = kit::RunScripted(
      +[] {
        sqlite3* db = DoorOpenDatabase("scores.db");
        DoorTransaction(db, "The scores cannot be saved", AddOne);
        DoorCloseDatabase(db);
      },
      {});
  EXPECT_TRUE(run.returned);
  EXPECT_EQ(Query(sysops.path() + "/scores.db", "SELECT n FROM counter"), 1);
  EXPECT_NE(access(Path("scores.db").c_str(), F_OK), 0);
}

// Names that would reach another folder or a hidden file, a link put where the file should be,
// and a file that is no database: each a report on the sysop's screen, and the call ends.
TEST_F(DoorDatabase, WhatCannotBeOpenedIsReportedAndEndsTheCall) {
  static const char* name;
  struct Case {
    const char* name;
    const char* shown;
  };
  ASSERT_EQ(symlink("/etc/passwd", Path("linked.db").c_str()), 0);
  FILE* junk = std::fopen(Path("junk.db").c_str(), "w");
  std::fputs("this is not a database, only words that go on for a while to fill a page", junk);
  std::fclose(junk);
  for (const Case& c : {Case{"../up.db", "not a plain file name"}, Case{"a/b.db", "not a plain"},
                        Case{".hidden", "not a plain"}, Case{"", "not a plain"},
                        Case{"linked.db", "linked.db"}, Case{"junk.db", "not a database"}}) {
    SCOPED_TRACE(c.name);
    kit::ResetDoor();
    kit::StartCaller();
    name = c.name;
    kit::ScriptedRun run = kit::RunScripted(
        +[] {
          DoorOpenDatabase(name);
          DoorWriteLn("still here");
        },
        {});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_FALSE(run.returned);
    std::string screen = Screen();
    EXPECT_NE(screen.find("The door's records cannot be opened: "), std::string::npos) << screen;
    EXPECT_NE(screen.find(c.shown), std::string::npos) << screen;
    EXPECT_EQ(screen.find("still here"), std::string::npos);
    EXPECT_NE(run.sent.find("cannot be opened"), std::string::npos);  // the caller reads it too
  }
  EXPECT_EQ(access(Path("up.db").c_str(), F_OK), -1);
}

// A body that fails half-way leaves nothing of what it wrote; the door's words head the report.
TEST_F(DoorDatabase, AFailingBodyIsRolledBackAndReported) {
  static bool committed;
  kit::ScriptedRun run = kit::RunScripted(
      +[] {
        sqlite3* db = DoorOpenDatabase("scores.db");
        Exec(db, "CREATE TABLE player(name TEXT PRIMARY KEY, wins INTEGER)");
        committed = DoorTransaction(db, "The game cannot be saved", [](sqlite3* h) {
          int rc = Exec(h, "INSERT INTO player VALUES('Ann', 1)");
          if (rc != SQLITE_OK) return rc;
          return Exec(h, "INSERT INTO player VALUES('Ann', 2)");  // the same key: a constraint
        });
        DoorCloseDatabase(db);
      },
      {});
  EXPECT_TRUE(run.returned);
  EXPECT_FALSE(committed);
  EXPECT_EQ(Query(Path("scores.db"), "SELECT count(*) FROM player"), 0);
  EXPECT_NE(Screen().find("The game cannot be saved: UNIQUE constraint failed"), std::string::npos)
      << Screen();
}

TEST_F(DoorDatabase, TheDoorsOwnFailedCallIsReportedInItsWords) {
  kit::ScriptedRun run = kit::RunScripted(
      +[] {
        sqlite3* db = DoorOpenDatabase("scores.db");
        int rc = Exec(db, "SELECT * FROM nowhere");
        if (rc != SQLITE_OK) DoorDatabaseError(db, rc, "The top ten cannot be shown");
        DoorCloseDatabase(db);
      },
      {});
  EXPECT_TRUE(run.returned);
  EXPECT_NE(Screen().find("The top ten cannot be shown: no such table: nowhere"), std::string::npos)
      << Screen();
}

// A full disk (here the file-size limit of a sysop's ulimit -f): the transaction is rolled back
// and reported in the door's words, the door goes on, and the file stays whole.
TEST_F(DoorDatabase, AFullDiskIsReportedAndNothingIsHalfWritten) {
  pid_t pid = fork();
  if (pid == 0) {
    host::InstallSignalHandlers();  // as the door at start-up: a write past the limit fails
    rlimit limit{256 * 1024, 256 * 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    static bool saved;
    kit::ScriptedRun run = kit::RunScripted(
        +[] {
          sqlite3* db = DoorOpenDatabase("scores.db");
          Exec(db, "CREATE TABLE IF NOT EXISTS blob(b BLOB)");
          saved = DoorTransaction(db, "The game cannot be saved", [](sqlite3* h) {
            return Exec(h, "INSERT INTO blob VALUES(zeroblob(1000000))");
          });
          DoorCloseDatabase(db);
          DoorWriteLn("still here");
        },
        {});
    std::string screen = Screen();
    // SQLite's reason for a write past the limit: "disk I/O error" (or "database or disk is full").
    bool reported =
        screen.find("The game cannot be saved: disk I/O error") != std::string::npos ||
        screen.find("The game cannot be saved: database or disk is full") != std::string::npos;
    std::_Exit(run.returned && !saved && reported && screen.find("still here") != std::string::npos
                   ? 0
                   : 1);
  }
  int status = -1;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(QueryText(Path("scores.db"), "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(Query(Path("scores.db"), "SELECT count(*) FROM blob"), 0);
}

// Another node: a process that takes the write lock and keeps it until told (or killed).
struct LockHolder {
  pid_t pid = -1;
  int release = -1;  // write a byte: commit and end
};
LockHolder HoldWriteLock(const std::string& path,
                         const char* sql = "UPDATE counter SET n = n + 100") {
  int ready[2], release[2];
  EXPECT_EQ(pipe(ready), 0);
  EXPECT_EQ(pipe(release), 0);
  pid_t pid = fork();
  if (pid == 0) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    Exec(db, "BEGIN IMMEDIATE");
    Exec(db, sql);
    char c = 1;
    (void)!write(ready[1], &c, 1);
    (void)!read(release[0], &c, 1);
    Exec(db, "COMMIT");
    sqlite3_close(db);
    _exit(0);
  }
  char c;
  EXPECT_EQ(read(ready[0], &c, 1), 1);
  close(ready[0]);
  close(ready[1]);
  close(release[0]);
  return {pid, release[1]};
}
void Release(LockHolder& h) {
  char c = 1;
  (void)!write(h.release, &c, 1);
  close(h.release);
  int status = 0;
  waitpid(h.pid, &status, 0);
}

void CountOnce() {
  sqlite3* db = DoorOpenDatabase("counter.db");
  DoorTransaction(db, "The count cannot be saved", AddOne);
  DoorCloseDatabase(db);
  DoorWriteLn("counted");
}

void MakeCounter(const std::string& path) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  Exec(db,
       "PRAGMA journal_mode=WAL; CREATE TABLE counter(n INTEGER NOT NULL);"
       "INSERT INTO counter VALUES(0)");
  sqlite3_close(db);
}

// While another node holds the lock the call stays guarded: a hang-up or the sysop's F9 ends it
// (once SQLite has given the wait up and the kit rolled back), and the other node's work and
// the file stay whole.
TEST_F(DoorDatabase, TheCallEndsDuringAnotherNodesLock) {
  MakeCounter(Path("counter.db"));
  struct Case {
    const char* name;
    kit::Step step;
  };
  for (const Case& c :
       {Case{"carrier lost", kit::CarrierOff()}, Case{"the sysop's F9", kit::ExtendedKey(0x43)}}) {
    SCOPED_TRACE(c.name);
    kit::ResetDoor();
    kit::StartCaller();
    LockHolder other = HoldWriteLock(Path("counter.db"));
    kit::SetAutoAdvanceNs(100'000);  // the wait's pauses pass, the 10 s limit stays far off
    kit::ScriptedRun run = kit::RunScripted(CountOnce, {c.step});
    Release(other);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_FALSE(run.returned);
    // The door's handle was closed at the program's end: the last one out ends the WAL file.
    EXPECT_NE(access(Path("counter.db-wal").c_str(), F_OK), 0);
    EXPECT_EQ(Screen().find("counted"), std::string::npos);
    EXPECT_LT(kit::ClockSeconds(), 10);
    EXPECT_EQ(QueryText(Path("counter.db"), "PRAGMA integrity_check"), "ok");
  }
  EXPECT_EQ(Query(Path("counter.db"), "SELECT n FROM counter"), 200);  // both others, not ours
}

// A lock held longer than the wait's bound: a clear report, not a silent failure; a lock let go
// within it: the count goes through after the other node's.
TEST_F(DoorDatabase, AnotherNodesLockIsWaitedForAtMostTenSeconds) {
  MakeCounter(Path("counter.db"));
  LockHolder other = HoldWriteLock(Path("counter.db"));
  kit::SetAutoAdvanceNs(1'000'000);
  kit::ScriptedRun run = kit::RunScripted(CountOnce, {});
  Release(other);
  EXPECT_TRUE(run.returned);
  EXPECT_GE(kit::ClockSeconds(), 10);
  EXPECT_NE(Screen().find("The count cannot be saved: another node has held the records for more "
                          "than 10 seconds"),
            std::string::npos)
      << Screen();
  EXPECT_EQ(Query(Path("counter.db"), "SELECT n FROM counter"), 100);

  kit::ResetDoor();
  kit::StartCaller();
  static LockHolder* held;
  LockHolder second = HoldWriteLock(Path("counter.db"));
  held = &second;
  kit::SetAutoAdvanceNs(100'000);
  run = kit::RunScripted(CountOnce, {kit::AtIdle(+[] { Release(*held); })});
  EXPECT_TRUE(run.returned);
  EXPECT_NE(Screen().find("counted"), std::string::npos);
  EXPECT_EQ(Query(Path("counter.db"), "SELECT n FROM counter"), 201);
}

// Ten nodes count on one record at once, a thousand times each, while an eleventh is killed in
// the middle of its transaction: every count of the ten is there, none of the killed one's, and
// the file is whole.
TEST_F(DoorDatabase, TenNodesCountingAtOnceLoseNothingWhenOneIsKilled) {
  MakeCounter(Path("counter.db"));
  constexpr int kNodes = 10, kCounts = 1000;
  LockHolder killed = HoldWriteLock(Path("counter.db"), "UPDATE counter SET n = n + 1000000");
  std::vector<pid_t> nodes;
  for (int i = 0; i < kNodes; ++i) {
    pid_t pid = fork();
    if (pid == 0) {  // the caller the test set up, on a node of its own
      kit::SetAutoAdvanceNs(1000);
      kit::ScriptedRun run = kit::RunScripted(
          +[] {
            sqlite3* db = DoorOpenDatabase("counter.db");
            int done = 0;
            for (int k = 0; k < kCounts; ++k)
              done += DoorTransaction(db, "The count cannot be saved", AddOne);
            DoorCloseDatabase(db);
            if (done != kCounts) std::_Exit(3);
          },
          {});
      std::_Exit(run.returned ? 0 : 4);
    }
    nodes.push_back(pid);
  }
  usleep(20'000);  // the nodes are waiting for the lock
  kill(killed.pid, SIGKILL);
  waitpid(killed.pid, nullptr, 0);
  close(killed.release);
  for (pid_t pid : nodes) {
    int status = -1;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  EXPECT_EQ(Query(Path("counter.db"), "SELECT n FROM counter"), kNodes * kCounts);
  EXPECT_EQ(QueryText(Path("counter.db"), "PRAGMA integrity_check"), "ok");
}

}  // namespace
