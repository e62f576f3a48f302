#include "door/startup/door_init.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "door/core/door_info.h"
#include "door/output/door_output.h"
#include "platform/call_log.h"
#include "platform/clock/clock.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/host/line/line_setting.h"
#include "platform/testing/door_run.h"
#include "platform/testing/dos_text.h"
#include "platform/testing/screen_text.h"
#include "platform/testing/temp_dir.h"
#include "platform/testing/test_line.h"
#include "testing/reset_all.h"
#include "testing/sfdoors_dat.h"

namespace {

using namespace testing_support;

// An SFDOORS.DAT: name, rate, port; 30 minutes, ANSI, security 20, no error correction, node 3.
std::string Sfdoors(const std::string& name, int rate, int port) {
  return SfdoorsDat({.name = name,
                     .rate = rate,
                     .comPort = port,
                     .minutesLeft = 30,
                     .securityLevel = 20,
                     .errorCorrected = "FALSE",
                     .node = 3});
}

class DoorInitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetAll();
    clockwork::UseManualClock(21, 15, 42, 77);
    AttachTestLine(1);
  }
  void TearDown() override { ResetAll(); }

  // A configuration file for an SF board whose drop file lies beside it.
  void Board(const std::string& dropFile, const std::string& lockedRate = "0") {
    cfg = dir.Write("door.cfg", Dos({"sf", DosFolder(dir.path()), "three", "four", lockedRate}));
    if (!dropFile.empty()) dir.Write("SFDOORS.DAT", dropFile);
  }
  DoorRun Start(const std::string& tail) {
    dos::SetCommandLine("quenlow", cfg + tail);
    return RunAsDoor([] { DoorInit(); });
  }

  TempDir dir;
  std::string cfg;
};

TEST_F(DoorInitTest, ARemoteCallerGetsThePortTheClockAndTheStatusBar) {
  Board(Sfdoors("Jane Q Caller", 2400, 1));
  dos::SetCommandLine("quenlow", cfg);
  DoorRun run = RunAsDoor([] {
    DoorInit();
    EXPECT_EQ(door.firstName, "Jane");
    EXPECT_EQ(door.portOpen, 1);
    EXPECT_EQ(TestLineDivisor(), 48u);  // 2400 bps
    EXPECT_EQ(TestLineLcr(), 0x03u);    // 8 data bits, no parity, 1 stop bit
    EXPECT_EQ(door.timeOn.hour, 21);
    EXPECT_EQ(door.timeOn.minute, 15);
    EXPECT_EQ(door.timeOn.second, 42);
    EXPECT_EQ(RowText(24, 2, 15), "Jane Q Caller ");
    EXPECT_EQ(AttrAt(1, 24), 0x70);
    EXPECT_EQ(crt::TextAttr(), 7);
    // The text window is rows 1 to 23: the cursor cannot be placed on the status rows.
    crt::GotoXY(1, 24);
    EXPECT_EQ(crt::WhereY(), 1);
    EXPECT_EQ(TestLineTakeSent(), "");  // start-up sends the caller nothing
    EXPECT_EQ(dos::GetExitProc(), DoorExit);
  });
  EXPECT_TRUE(run.returned);
  EXPECT_EQ(run.exitHookRuns, 0);  // DoorExit is the last hook; the one before it is dropped
}

TEST_F(DoorInitTest, ALockedRateOpensThePortAtThatRate) {
  Board(Sfdoors("X", 2400, 1), "19200");
  DoorRun run = Start("");
  EXPECT_EQ(TestLineDivisor(), 6u);
  EXPECT_EQ(door.lockedBaud, 19200);
}

TEST_F(DoorInitTest, TheIrqParameter) {
  struct {
    const char* tail;
    bool ok;
    int irq;
    const char* report = "\a\a\xFE ERROR: Invalid Nonstandard IRQ!\r\n";
  } cases[] = {
      {" 15", true, 15},
      {" 0", true, 0},
      {" $F", true, 15},
      {" 16", false, 0},
      {" -1", false, 0},
      {" 99999", false, 0},
      {" 99999999999", false, 0},  // beyond 32 bits: still a number out of range
      {" $100000000", false, 0},
      // A word is the standard IRQ, with nothing on the screen (the call log notes it).
      {" abc", true, 0},
      {" 4x", true, 0},
      {" $", true, 0},
      {" /X", true, 0},
  };
  for (auto& c : cases) {
    ResetAll();
    AttachTestLine(1);
    Board(Sfdoors("X", 2400, 1));
    DoorRun run = Start(c.tail);
    EXPECT_EQ(run.returned, c.ok) << c.tail;
    if (c.ok) {
      EXPECT_EQ(door.irqOverride, c.irq) << c.tail;
      EXPECT_EQ(run.console.find("IRQ"), std::string::npos) << c.tail << run.console;
    } else {
      EXPECT_EQ(run.exitCode, 0);
      EXPECT_EQ(run.console, c.report) << c.tail;
      EXPECT_EQ(door.portOpen, 0) << "no port is touched before the IRQ is known";
    }
  }
}

// A word as parameter 2 reads as IRQ 0; the sysop finds why in the call log, not on the screen.
TEST_F(DoorInitTest, AWordAsTheIrqIsNotedInTheCallLog) {
  std::string log = dir.path() + "/call.log";
  setenv("DOOR_LOG", log.c_str(), 1);
  calllog::StartCallLog();
  Board(Sfdoors("X", 2400, 1));
  DoorRun run = Start(" abc");
  unsetenv("DOOR_LOG");
  EXPECT_TRUE(run.returned);
  EXPECT_EQ(door.irqOverride, 0);
  std::string logged = ReadWholeFile(log);
  EXPECT_NE(logged.find("warning: parameter 2 'abc' is not a number: the standard IRQ\n"),
            std::string::npos)
      << logged;
}

// A remote caller on a port with no line would be served to nobody while the node is held: the
// door does not start, and the report says what to set. A rate of 0 is a local call.
TEST_F(DoorInitTest, ARemoteCallerOnAPortWithNoLineIsRefused) {
  struct Case {
    const char* doorCom1;  // DOOR_COM1, when set (the test line stands in for it on COM1)
    int port;
    int rate;
    const char* report;  // nullptr: the door starts
  } cases[] = {
      {nullptr, 2, 2400,
       "ERROR: The caller is on COM2, which has no line: set DOOR_COM2 to the "
       "caller's line!"},
      {"stdio", 2, 2400,
       "ERROR: The caller is on COM2, which has no line: set DOOR_COM2 to the "
       "caller's line (only DOOR_COM1 is set)!"},
      {nullptr, 4, 38400,
       "ERROR: The caller is on COM4, which has no line: set DOOR_COM4 to the "
       "caller's line!"},
      {nullptr, 2, 0, nullptr},  // a local call
      {nullptr, 1, 2400, nullptr},
  };
  for (const Case& c : cases) {
    ResetAll();
    AttachTestLine(1);
    if (c.doorCom1) setenv("DOOR_COM1", c.doorCom1, 1);
    host::ForgetLineSettings();
    Board(Sfdoors("X", c.rate, c.port));
    DoorRun run = Start("");
    unsetenv("DOOR_COM1");
    host::ForgetLineSettings();
    EXPECT_EQ(run.returned, c.report == nullptr) << c.port << " " << run.console;
    if (c.report) {
      EXPECT_EQ(run.console, std::string("\a\a\xFE ") + c.report + "\r\n");
      EXPECT_EQ(run.exitCode, 0);
      EXPECT_EQ(door.portOpen, 0);
    }
  }
}

// DOOR32.SYS with handle -1, as one BBS writes it, and no DOOR_COM1: COM1 has no line.
TEST_F(DoorInitTest, Door32WithoutADescriptorOrDoorCom1IsRefused) {
  ResetAll();  // no test line on COM1
  unsetenv("DOOR_COM1");
  host::ForgetLineSettings();
  cfg = dir.Write("door.cfg", Dos({"DOOR32", DosFolder(dir.path()), "", "", "0"}));
  dir.Write("DOOR32.SYS", Dos({"2", "-1", "38400", "BBS", "7", "Ada Lovelace", "Countess", "30",
                               "60", "1", "3"}));
  DoorRun run = Start("");
  EXPECT_FALSE(run.returned);
  EXPECT_EQ(run.console,
            "\a\a\xFE ERROR: The caller is on COM1, which has no line: DOOR32.SYS names no "
            "descriptor (handle -1); set DOOR_COM1 to the caller's line!\r\n");
}

TEST_F(DoorInitTest, ALocalLogonOpensNoPort) {
  Board("");
  dos::SetStdInputForTest("Sam Sysop\r");
  dos::SetCommandLine("quenlow", cfg + " /L");
  DoorRun run = RunAsDoor([] {
    DoorInit();
    EXPECT_EQ(door.portOpen, 0);
    EXPECT_EQ(door.irqOverride, 0);
    EXPECT_EQ(door.firstName, "Sam");
    EXPECT_NE(RowText(25).find("(LOCAL)"), std::string::npos);
  });
  EXPECT_TRUE(run.returned);
}

TEST_F(DoorInitTest, TheExitHookRunsOnceOnEveryEndAfterStartUpBegan) {
  // A halt during the configuration stage: no port, the status rows cleared all the same.
  Board("");
  crt::GotoXY(1, 24);
  crt::Write("a message on the status rows");
  dos::SetCommandLine("quenlow", cfg);
  int code = dos::RunDosProgram([] { DoorInit(); });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(RowTrimmed(24), "");
  EXPECT_EQ(RowTrimmed(25), "");
  EXPECT_EQ(dos::GetExitProc(), nullptr);

  // A normal end after start-up: colour reset to the caller, port closed with DTR raised.
  ResetAll();
  AttachTestLine(1);
  Board(Sfdoors("X", 2400, 1));
  dos::SetCommandLine("quenlow", cfg);
  static int hookRuns;
  hookRuns = 0;
  code = dos::RunDosProgram([] {
    dos::SetExitProc([] { ++hookRuns; });
    DoorInit();
    DoorColor(14, 1);
    TestLineTakeSent();
  });
  EXPECT_EQ(code, 0);
  // The second installation saves DoorExit itself, so DoorExit is the last hook to run.
  EXPECT_EQ(hookRuns, 0);
  EXPECT_EQ(door.portOpen, 0);
  EXPECT_EQ(TestLineTakeSent(), "\x1b[0;37;40m");
  EXPECT_EQ(TestLineMcr() & 0x01u, 0x01u);  // DTR stays raised
  EXPECT_EQ(TestLineMcr() & 0x02u, 0u);     // RTS off
  EXPECT_EQ(RowTrimmed(24), "");
  EXPECT_EQ(crt::WhereX(), 1);
  EXPECT_EQ(crt::WhereY(), 1);  // the start of row 24 in the status window
}

}  // namespace
