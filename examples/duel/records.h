// The door's records in duel.db (every node shares it): wins, losses and draws per caller's name.
#pragma once

#include <quenlow/database.h>
#include <quenlow/str255.h>

// Opens duel.db in the door's data folder, its table made when missing.
sqlite3* OpenRecords();
// One game, both callers' rows in one transaction: first beat second, or (draw) they drew.
bool RecordGame(sqlite3* db, const Str255& first, const Str255& second, bool draw);
// Writes the ten callers with the most wins, one a line, from the cursor on.
void ShowTopTen(sqlite3* db);
