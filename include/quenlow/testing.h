// The door kit's test kit (library Quenlow::door_testing): a door's screens, keys and watchdogs
// tested in microseconds, without a modem or a terminal. A scripted caller sits on COM1, the
// local keyboard is typed on by the script, the clock is a manual one that moves only when told,
// and the sysop's screen can be read cell by cell. Works with any test framework.
//
//   quenlow::testing::ResetDoor();
//   quenlow::testing::StartCaller({.name = "Ann Lee", .rate = 38400});
//   auto run = quenlow::testing::RunScripted(MyDoor, {quenlow::testing::CallerSends("y")});
//   // run.exitCode, run.sent (what the caller got), quenlow::testing::ScreenRow(1)
//
// Not for a door program itself: only for test programs, one door run at a time, from one thread.
#pragma once

#include <quenlow/run.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What follows is the kit library's exported interface (its internals are hidden).
#pragma GCC visibility push(default)

namespace quenlow::testing {

// Puts the whole door back to its state at program load (the record `door`, the serial port,
// both screens, the call log, the idle work) with the manual clock standing at 12:00:00, and
// forgets the caller of StartCaller; stops the test node (StartTestNode).
void ResetDoor();

// The caller a test sets up, as the BBS's drop file describes them.
struct TestCaller {
  const char* name = "John Smith";  // door.userName
  std::int32_t rate = 38400;        // door.baudRate; 0: a local call (no line, no COM port)
  bool ansi = true;                 // door.ansiGraphics
  std::int16_t minutesLeft = 60;    // door.minutesLeft
  std::int16_t securityLevel = 10;  // door.securityLevel
  std::int16_t node = 1;            // door.nodeNumber
  bool errorCorrected = true;       // door.errorCorrected
};

// Sets up the next run's caller: a scripted line on COM1 (carrier and CTS on; none when rate is
// 0) and a drop file with the caller's data, which the run's start-up reads as a BBS's. After
// ResetDoor; the run's start-up fills `door` from it. The files lie in a temporary folder
// (under TMPDIR, removed at exit) reached on drive C, so it must lie in DOOR_DRIVE_C when set.
void StartCaller(const TestCaller& caller = {});
// The same for a caller at rate with or without ANSI, the rest as in TestCaller.
void StartCaller(std::int32_t rate, bool ansi);

// One step of a scripted session. Steps are fed one at a time, each once the door has taken
// everything fed before and waits again, so a script reads as the call goes.
struct Step {
  enum class Kind { kKeys, kExtendedKey, kCaller, kCarrierOff, kAtIdle };  // what the step does
  Kind kind = Kind::kKeys;                                                 // this step's kind
  std::string bytes;             // kKeys: local keys typed; kCaller: bytes the caller sends
  std::uint8_t scan = 0;         // kExtendedKey: the scan code (0x43: F9, 0x44: F10, ...)
  std::string afterSent;         // fed only once the caller has been sent this text ("": at once)
  void (*callback)() = nullptr;  // kAtIdle: run in the door's wait (to look at the screen)
};
// The sysop types keys on the local keyboard.
Step Keys(std::string_view keys);
// The same, once the caller has been sent afterSent.
Step KeysAfter(std::string_view keys, std::string_view afterSent);
// The sysop presses an extended key (a hot key): its scan code.
Step ExtendedKey(std::uint8_t scan);
// The caller sends bytes (once the caller has been sent afterSent, when given).
Step CallerSends(std::string_view bytes, std::string_view afterSent = {});
// The caller's carrier drops.
Step CarrierOff();
// callback runs inside the door's wait (once the caller has been sent afterSent, when given).
// A null callback: RunScripted refuses the script (see ScriptedRun::failure).
Step AtIdle(void (*callback)(), std::string_view afterSent = {});

// Exit code of a run whose door is stuck: it still waits long after the script ran out, or while
// the next step cannot be fed (a text never sent, keys never taken): thousands of waits on a
// standing clock, a day of the clock's time (or a minute of real time) when it moves by itself.
// The test then fails with this code instead of hanging; ScriptedRun::failure says where.
inline constexpr int kStuckExit = 77;

// A whole run of the door program, as the BBS would see it.
struct ScriptedRun {
  int exitCode = -1;      // the program's exit code (0 for every end of a call; -1: not run)
  bool returned = false;  // the body came back (a normal end) instead of ending the program
  std::string console;    // what the door wrote on standard output (its start-up messages)
  std::string sent;       // every byte the caller was sent
  // A stuck run (kStuckExit) names the step it was at (its index from 0 and its kind) and the
  // text that step waited for; a refused script (exitCode -1) its faulty step.
  std::string failure;           // why the kit ended or refused the run, as on stderr ("": neither)
  std::vector<std::string> log;  // the run's call-log lines, the door layer's and DoorLog's
};

// Runs the door as a program: start-up (the drop file of StartCaller, the port, the status bar),
// the body with the script fed, the door's exit; the door's doorName is program's title or name.
// Without StartCaller the start-up finds no configuration and reports it (see console). The
// run's call log goes to a file of the kit's own (read back into log), never to DOOR_LOG's.
ScriptedRun RunScripted(const DoorProgram& program, std::vector<Step> steps);
// The same for a body, with the door named "door".
ScriptedRun RunScripted(void (*body)(), std::vector<Step> steps);

// The sysop's screen, 80 x 25, columns and rows from 1 (rows 24 and 25 are the status bar).
// Row row with trailing blanks removed.
std::string ScreenRow(int row);
// The character at a cell (code page 437).
char CharAt(int col, int row);
// The attribute at a cell: foreground in the low four bits, background in the next three, blink.
std::uint8_t AttrAt(int col, int row);

// The manual clock. Moves it on by seconds.
void AdvanceSeconds(std::int64_t seconds);
// Moves it on by milliseconds.
void AdvanceMs(std::int64_t ms);
// From now on every read of the clock moves it on by ns first (0: off), so a door that waits for
// time to pass (a watchdog of minutes) ends its wait at once.
void SetAutoAdvanceNs(std::int64_t ns);
// Sets the time of day (the clock then stands there until moved; auto-advance is off).
void SetTimeOfDay(int hour, int minute, int second);
// Seconds the clock has moved since ResetDoor.
double ClockSeconds();

// Another node of the door, played by the test: a door of two nodes tested with one run. The
// test node stands in folder (the folder the door's nodes share, made when missing) as node
// number node with its caller's name: the door's DoorListNodes lists it and its
// DoorSendNodeMessage reaches it, as another door's node. One at a time (a start stops the one
// before); false, with the reason on standard error, when it cannot (the node taken, a folder
// that cannot be made).
bool StartTestNode(const char* folder, std::int16_t node, const char* name);
// Sends text (at most 255 bytes) from the test node to node toNode, there for that node's next
// DoorReadKey (kMessage); in a script, from an AtIdle step. False when no test node runs or
// nothing is bound at toNode.
bool TestNodeSends(std::int16_t toNode, std::string_view text);
// The lines the test node was sent since the last call, oldest first.
std::vector<std::string> TestNodeReceived();
// Stops the test node as a node cut off stops: gone from DoorListNodes at once, without a word.
// ResetDoor stops it too.
void StopTestNode();

}  // namespace quenlow::testing

#pragma GCC visibility pop
