// The door's records in SQLite (library Quenlow::door_database, pkg-config
// quenlow-door-database): one database file that every node of the door reads and writes at
// once. The door uses SQLite's own API on the handle; the kit adds what a door needs around it:
// the file in the door's data folder, WAL mode, foreign keys, a wait for another node's write
// lock that keeps the call guarded, reports in the door's words, and transactions that are
// retried when another node held the lock and rolled back on any error.
#pragma once

#include <sqlite3.h>

// What follows is the kit library's exported interface (its internals are hidden).
#pragma GCC visibility push(default)

// The door's data folder: DOOR_DATA when the sysop set it, else the folder the door named with
// DoorSetDataFolder, else the working directory (".").
const char* DoorDataFolder();
// Names the door's own data folder (a Linux path; DOOR_DATA still wins). nullptr or "": none.
void DoorSetDataFolder(const char* folder);

// Opens the database file `name` in the door's data folder, creating it when missing: a plain
// file name (letters, digits, '.', '-', '_'; not starting with '.'), never through a symbolic
// link. WAL mode, foreign keys on, synchronous NORMAL (a commit survives the door's crash), and a
// busy handler: while another node holds the write lock the call stays guarded (carrier, time
// limit, inactivity, F9; chat and the shell wait until the wait ends) for at most 10 seconds,
// then SQLite gives SQLITE_BUSY. A database that cannot be opened is reported on both screens and
// in the call log and ends the call.
sqlite3* DoorOpenDatabase(const char* name);
// Closes a handle DoorOpenDatabase gave (its statements must be finalised); nullptr: nothing. A
// handle still open when the call ends (a hang-up, F9, a watchdog) is closed at the program's end.
// At most 8 are open at once.
void DoorCloseDatabase(sqlite3* db);

// Reports a failed SQLite call of the door's own: "what: SQLite's message" in red on both screens
// and in the call log. When the failure came from a call's end that a busy wait passed up
// (carrier lost, time up, F9), ends the call instead. Returns false.
bool DoorDatabaseError(sqlite3* db, int rc, const char* what);

// What a transaction's body gives back: SQLITE_OK or SQLITE_DONE to commit, any other SQLite
// result code to roll back (SQLITE_BUSY: start the body again).
using DoorTransactionBody = int (*)(sqlite3* db, void* context);
// Runs body inside BEGIN IMMEDIATE ... COMMIT, so other nodes never see half of it. When another
// node held the lock (SQLITE_BUSY from BEGIN, the body or COMMIT) the work is rolled back and
// started again, for at most about 10 seconds in all. Any other failure rolls back and is
// reported as by DoorDatabaseError with `what`. True when committed. A call's end met while
// waiting rolls back and ends the call.
bool DoorTransaction(sqlite3* db, const char* what, DoorTransactionBody body, void* context);
// The same with any callable taking sqlite3* and giving an SQLite result code.
template <class Body>
bool DoorTransaction(sqlite3* db, const char* what, Body&& body) {
  auto call = [&body](sqlite3* handle) -> int { return body(handle); };
  using Call = decltype(call);
  return DoorTransaction(
      db, what,
      [](sqlite3* handle, void* context) { return (*static_cast<Call*>(context))(handle); }, &call);
}

#pragma GCC visibility pop
