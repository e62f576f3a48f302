#include "door/input/read_key.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "door/input/get_key.h"
#include "door/input/key_test_fixture.h"
#include "platform/idle.h"
#include "platform/testing/door_run.h"
#include "platform/testing/screen_text.h"
#include "platform/testing/temp_dir.h"

namespace {

using namespace testing_support;
using K = DoorKeyKind;

struct Sequence {
  const char* bytes;
  DoorKeyKind kind;
};

// What xterm, VT100/VT220, ANSI-BBS terminals (SyncTERM, NetRunner, mTelnet), PuTTY and the
// Linux console send.
const Sequence kSequences[] = {
    {"\x1b[A", K::kUp},        {"\x1b[B", K::kDown},     {"\x1b[C", K::kRight},
    {"\x1b[D", K::kLeft},      {"\x1bOA", K::kUp},       {"\x1bOB", K::kDown},
    {"\x1bOC", K::kRight},     {"\x1bOD", K::kLeft},     {"\x1b[1;5A", K::kUp},
    {"\x1b[1;2D", K::kLeft},   {"\x1b[1~", K::kHome},    {"\x1b[7~", K::kHome},
    {"\x1b[H", K::kHome},      {"\x1bOH", K::kHome},     {"\x1b[4~", K::kEnd},
    {"\x1b[8~", K::kEnd},      {"\x1b[F", K::kEnd},      {"\x1bOF", K::kEnd},
    {"\x1b[K", K::kEnd},       {"\x1b[5~", K::kPageUp},  {"\x1b[V", K::kPageUp},
    {"\x1b[6~", K::kPageDown}, {"\x1b[U", K::kPageDown}, {"\x1b[2~", K::kInsert},
    {"\x1b[@", K::kInsert},    {"\x1b[3~", K::kDelete},  {"\x1b[3;5~", K::kDelete},
    {"\x1bOP", K::kF1},        {"\x1bOQ", K::kF2},       {"\x1bOR", K::kF3},
    {"\x1bOS", K::kF4},        {"\x1b[11~", K::kF1},     {"\x1b[12~", K::kF2},
    {"\x1b[13~", K::kF3},      {"\x1b[14~", K::kF4},     {"\x1b[1;2P", K::kF1},
    {"\x1b[[A", K::kF1},       {"\x1b[[B", K::kF2},      {"\x1b[[C", K::kF3},
    {"\x1b[[D", K::kF4},       {"\x1b[[E", K::kF5},      {"\x1b[15~", K::kF5},
    {"\x1bOt", K::kF5},        {"\x1b[17~", K::kF6},     {"\x1b[18~", K::kF7},
    {"\x1b[19~", K::kF8},      {"\x1b[20~", K::kF9},     {"\x1b[21~", K::kF10},
    {"\x1b[23~", K::kF11},     {"\x1b[24~", K::kF12},    {"\x1b[15;2~", K::kF5},
};

using ReadKeyTest = KeyTest;

TEST_F(ReadKeyTest, EveryTerminalsSequenceGivesItsKeyAndNothingElse) {
  RemoteCaller();
  for (const Sequence& s : kSequences) {
    SCOPED_TRACE(s.bytes + 1);
    TestLineReceive(std::string(s.bytes) + "x");
    DoorKey key = DoorReadKey(-1);
    EXPECT_EQ(key.kind, s.kind);
    EXPECT_EQ(key.ch, 0);
    DoorKey next = DoorReadKey(0);
    EXPECT_EQ(next.kind, K::kChar);
    EXPECT_EQ(next.ch, 'x');
  }
}

// Of the right form but no key (shift-Tab, the gaps 16 and 22, a private mode): swallowed whole.
TEST_F(ReadKeyTest, AnUnknownSequenceIsSwallowedWhole) {
  RemoteCaller();
  for (const char* bytes : {"\x1b[Z", "\x1b[16~", "\x1b[22~", "\x1b[99~", "\x1b[?1h", "\x1bOx",
                            "\x1b[[Z", "\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17q"}) {
    SCOPED_TRACE(bytes + 1);
    TestLineReceive(std::string(bytes) + "y");
    DoorKey key = DoorReadKey(-1);
    EXPECT_EQ(key.kind, K::kChar);
    EXPECT_EQ(key.ch, 'y');
  }
}

TEST_F(ReadKeyTest, BsAndDelAreCharactersAndBytesComeAsReceived) {
  RemoteCaller();
  TestLineReceive(std::string("\x7f\x08\0\xff a", 6));
  for (int expected : {0x7F, 0x08, 0x00, 0xFF, int{' '}, int{'a'}}) {
    DoorKey key = DoorReadKey(0);
    EXPECT_EQ(key.kind, K::kChar);
    EXPECT_EQ(key.ch, expected);
  }
  EXPECT_EQ(DoorReadKey(0).kind, K::kNone);
}

// A sequence broken by a byte that cannot be part of it: swallowed up to there; that byte is
// the next key (a CR is an Enter, a second ESC starts a sequence of its own).
TEST_F(ReadKeyTest, ABrokenSequenceGivesBackTheByteThatBrokeIt) {
  RemoteCaller();
  TestLineReceive("\x1b[1\r\x1b[\x1b[Bz\x1b[[\x03");
  DoorKey key = DoorReadKey(-1);
  EXPECT_EQ(key.kind, K::kChar);
  EXPECT_EQ(key.ch, 13);
  EXPECT_EQ(DoorReadKey(-1).kind, K::kDown);
  EXPECT_EQ(DoorReadKey(-1).ch, 'z');
  EXPECT_EQ(DoorReadKey(-1).ch, 3);
}

TEST_F(ReadKeyTest, EscFollowedByAnOrdinaryByteIsEscThenThatByte) {
  RemoteCaller();
  TestLineReceive("\x1bq\x1b\x1b[A");
  EXPECT_EQ(DoorReadKey(-1).kind, K::kEscape);
  EXPECT_EQ(DoorReadKey(-1).ch, 'q');
  DoorKey esc = DoorReadKey(-1);
  EXPECT_EQ(esc.kind, K::kEscape);
  EXPECT_EQ(esc.ch, 27);
  EXPECT_EQ(DoorReadKey(-1).kind, K::kUp);
}

// The rest of a sequence arrives after the ESC by itself: within the quiet time it completes
// the key, after it the ESC was a lone Esc. Measured on the door's clock (the manual one here,
// moved 10 ms at each idle wait).
std::string later;
double laterAt = 0;
void DeliverLater() {
  clockwork::AdvanceMs(10);
  if (!later.empty() && static_cast<double>(clockwork::MonotonicNs()) / 1e9 >= laterAt) {
    TestLineReceive(later);
    later.clear();
  }
}

TEST_F(ReadKeyTest, ALoneEscIsToldApartByAShortQuietTime) {
  RemoteCaller();
  idle::AddBeforeWait(DeliverLater);
  TestLineReceive("\x1b");
  later = "[A";
  laterAt = SecondsOnClock() + 0.05;
  EXPECT_EQ(DoorReadKey(-1).kind, K::kUp);

  TestLineReceive("\x1b");
  later = "[A";
  laterAt = SecondsOnClock() + 0.15;
  double before = SecondsOnClock();
  EXPECT_EQ(DoorReadKey(-1).kind, K::kEscape);
  double waited = SecondsOnClock() - before;
  EXPECT_GE(waited + 1e-6, kEscQuietMs / 1000.0);
  EXPECT_LT(waited, kEscQuietMs / 1000.0 + 0.05);
  EXPECT_EQ(DoorReadKey(-1).ch, '[');  // too late: typed keys
  EXPECT_EQ(DoorReadKey(-1).ch, 'A');
}

TEST_F(ReadKeyTest, ASequenceCutByQuietIsSwallowedAndTheWaitGoesOn) {
  RemoteCaller();
  TimePasses();
  TestLineReceive("\x1b[1;");
  double before = SecondsOnClock();
  EXPECT_EQ(DoorReadKey(500).kind, K::kNone);
  EXPECT_GE(SecondsOnClock() - before, 0.5);
  TestLineReceive("5A");  // the rest, much later: keys of their own
  EXPECT_EQ(DoorReadKey(0).ch, '5');
}

void HangUp() {
  TestLineSetCarrier(false);
}

TEST_F(ReadKeyTest, ASequenceCutByAHangUpEndsTheCall) {
  RemoteCaller();
  TimePasses();
  TestLineReceive("\x1b[2");
  idle::AddBeforeWait(HangUp);
  DoorRun run = RunAsDoor([] { DoorReadKey(-1); });
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_FALSE(run.returned);
  EXPECT_EQ(RowTrimmed(22), "Loss of Carrier Detected!  Returning to BBS!");
}

TEST_F(ReadKeyTest, TheTimeRunsOutOnTheDoorsClock) {
  RemoteCaller();
  EXPECT_EQ(DoorReadKey(0).kind, K::kNone);
  TimePasses();
  double before = SecondsOnClock();
  EXPECT_EQ(DoorReadKey(250).kind, K::kNone);
  double waited = SecondsOnClock() - before;
  EXPECT_GE(waited, 0.25);
  EXPECT_LT(waited, 0.3);
  EXPECT_FALSE(DoorKeyWaiting());
  TestLineReceive("a");
  EXPECT_TRUE(DoorKeyWaiting());
  EXPECT_EQ(DoorReadKey(1000).ch, 'a');
}

struct LocalExtended {
  std::uint8_t scan;
  DoorKeyKind kind;
};

const LocalExtended kLocalKeys[] = {
    {0x48, K::kUp},     {0x50, K::kDown},   {0x4B, K::kLeft},     {0x4D, K::kRight},
    {0x4F, K::kEnd},    {0x49, K::kPageUp}, {0x51, K::kPageDown}, {0x52, K::kInsert},
    {0x53, K::kDelete}, {0x3B, K::kF1},     {0x3C, K::kF2},       {0x3D, K::kF3},
    {0x3E, K::kF4},     {0x3F, K::kF5},     {0x42, K::kF8},       {0x85, K::kF11},
    {0x86, K::kF12},
};

TEST_F(ReadKeyTest, LocalExtendedKeysGiveTheSameKindsInALocalLogonAndDuringACall) {
  for (bool remote : {false, true}) {
    ResetAll();
    if (remote) RemoteCaller();
    for (const LocalExtended& k : kLocalKeys) {
      SCOPED_TRACE(int(k.scan));
      crt::PushExtendedKey(k.scan);
      EXPECT_EQ(DoorReadKey(0).kind, k.kind);
    }
    crt::PushKey(27);
    crt::PushKey(8);
    EXPECT_EQ(DoorReadKey(0).kind, K::kEscape);  // no quiet time: the keyboard's own Esc
    DoorKey bs = DoorReadKey(0);
    EXPECT_EQ(bs.kind, K::kChar);
    EXPECT_EQ(bs.ch, 8);
  }
}

TEST_F(ReadKeyTest, TheSysopsHotKeysStayHotKeys) {
  crt::PushExtendedKey(0x47);  // Home: the help layout
  crt::PushExtendedKey(0x41);  // F7
  crt::PushExtendedKey(0x1E);  // Alt+A: no key, swallowed
  crt::PushKey('q');
  DoorKey key = DoorReadKey(0);
  EXPECT_EQ(key.kind, K::kChar);
  EXPECT_EQ(key.ch, 'q');
  EXPECT_EQ(door.statusHelp, 1);
  EXPECT_EQ(door.minutesLeft, 65);
}

TEST_F(ReadKeyTest, TheLocalKeyboardWinsOverAReceivedSequence) {
  RemoteCaller();
  TestLineReceive("\x1b[B");
  crt::PushKey('l');
  EXPECT_EQ(DoorReadKey(0).ch, 'l');
  EXPECT_EQ(DoorReadKey(0).kind, K::kDown);
}

// Inactivity counts from the last key across reads that time out: a loop of one-second reads
// still ends the call after about three minutes.
TEST_F(ReadKeyTest, InactivityIsCountedAcrossReadsThatTimeOut) {
  RemoteCaller();
  TimePasses();
  double before = SecondsOnClock();
  DoorRun run = RunAsDoor([] {
    for (;;) DoorReadKey(1000);
  });
  double waited = SecondsOnClock() - before;
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_FALSE(run.returned);
  EXPECT_GE(waited, 184.0);
  EXPECT_LT(waited, 187.0);
  EXPECT_NE(RowTrimmed(22).find("Keyboard input time has expired!"), std::string::npos);
}

TEST_F(ReadKeyTest, AKeyStartsTheInactivityCountAfresh) {
  RemoteCaller();
  TimePasses();
  double before = SecondsOnClock();
  bool keyed = false;
  DoorRun run = RunAsDoor([&] {
    for (;;) {
      if (!keyed && SecondsOnClock() - before > 150) {
        TestLineReceive("k");
        keyed = true;
      }
      DoorReadKey(1000);
    }
  });
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_GE(SecondsOnClock() - before, 150.0 + 184.0);
}

TEST_F(ReadKeyTest, TheTimeLimitEndsACallOfTimedReads) {
  RemoteCaller();
  door.minutesLeft = 1;
  TimePasses();
  DoorRun run = RunAsDoor([] {
    for (;;) DoorReadKey(1000);
  });
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(TestLineTakeSent().find("Sorry, your time has expired!"), std::string::npos);
}

int passes = 0;
void SysopPressesF9() {
  if (++passes == 5) crt::PushExtendedKey(0x43);
}

TEST_F(ReadKeyTest, F9EndsTheCallDuringATimedRead) {
  RemoteCaller();
  TimePasses();
  passes = 0;
  idle::AddBeforeWait(SysopPressesF9);
  DoorRun run = RunAsDoor([] {
    for (;;) DoorReadKey(200);
  });
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_FALSE(run.returned);
  EXPECT_LT(SecondsOnClock(), 10.0 + 12 * 3600);
}

void SysopPressesAltDThenQ() {
  if (++passes == 5) {
    crt::PushExtendedKey(0x20);  // Alt+D: the shell, with no shell to run
    crt::PushKey('q');
  }
}

TEST_F(ReadKeyTest, TheShellRunsInsideATimedReadAndTheReadGoesOn) {
  RemoteCaller();
  TimePasses();
  passes = 0;
  TempDir dir;
  std::string script = dir.Write("shell.sh", "#!/bin/sh\nexit 0\n");
  chmod(script.c_str(), 0755);
  setenv("COMSPEC", script.c_str(), 1);
  idle::AddBeforeWait(SysopPressesAltDThenQ);
  DoorKey key{K::kNone, 0};
  DoorRun run = RunAsDoor([&] {
    while (key.kind == K::kNone) key = DoorReadKey(200);
  });
  unsetenv("COMSPEC");
  EXPECT_TRUE(run.returned);
  EXPECT_EQ(key.ch, 'q');
  EXPECT_NE(TestLineTakeSent().find("Your sysop has dropped to DOS"), std::string::npos);
}

}  // namespace
