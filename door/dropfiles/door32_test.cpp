#include "door/dropfiles/door32.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "door/dropfiles/dropfiles.h"
#include "door/output/door_output.h"
#include "door/startup/door_init.h"
#include "platform/host/line/inherited_line_checks.h"
#include "platform/host/line/line_setting.h"
#include "platform/host/line/lines.h"
#include "testing/drop_test_support.h"
#include "testing/reset_all.h"

namespace {

using drop_test::DropFileReadOnlyTest;
using drop_test::DropFileTest;
using drop_test::Join;

// A complete DOOR32.SYS; line n is lines[n - 1].
std::vector<std::string> CompleteLines() {
  return {"2",  "5", "38400", "Analytical Engine BBS v1.0", "7", "Ada Lovelace", "Countess", "77",
          "42", "1", "3"};
}

// These tests read; the line itself is tested below.
class Door32 : public DropFileReadOnlyTest {
 protected:
  void SetUp() override {
    DropFileReadOnlyTest::SetUp();
    unsetenv("DOOR_COM1");
    host::ForgetLineSettings();
  }
  void TearDown() override {
    unsetenv("DOOR_COM1");
    host::ForgetLineSettings();
    DropFileReadOnlyTest::TearDown();
  }
  void WriteLines(const std::vector<std::string>& lines) { Write("DOOR32.SYS", Join(lines)); }
};

TEST_F(Door32, CompleteFileFillsItsFields) {
  WriteLines(CompleteLines());
  auto written = FieldsWritten(ReadDoor32);
  EXPECT_EQ(written,
            (std::set<std::string>{"comPort", "baudRate", "userName", "userAlias", "securityLevel",
                                   "minutesLeft", "ansiGraphics", "nodeNumber"}));
  EXPECT_EQ(door.comPort, 1);
  EXPECT_EQ(door.baudRate, 38400);
  EXPECT_EQ(door.userName, "Ada Lovelace");
  EXPECT_EQ(door.userAlias, "Countess");
  EXPECT_EQ(door.securityLevel, 77);
  EXPECT_EQ(door.minutesLeft, 42);
  EXPECT_EQ(door.ansiGraphics, 1);
  EXPECT_EQ(door.nodeNumber, 3);
  EXPECT_TRUE(door32Line.read);
  EXPECT_EQ(door32Line.commType, 2);
  EXPECT_EQ(door32Line.handle, 5);
  EXPECT_EQ(door32Line.rate, 38400);
  EXPECT_TRUE(Door32NamesDescriptor(door32Line));
}

TEST_F(Door32, FileNameIsFoundWithoutRegardToCase) {
  Write("door32.sys", Join(CompleteLines()));
  auto run = Run(ReadDoor32);
  EXPECT_TRUE(run.returned) << run.console;
  EXPECT_EQ(door.userName, "Ada Lovelace");
}

// Line 1 decides the port and whether line 3 is a rate; every value is kept as written.
TEST_F(Door32, CommTypeAndHandle) {
  struct Case {
    const char* comm;
    const char* handle;
    const char* rate;
    int comPort;
    int baudRate;
    int keptRate;
    bool namesDescriptor;
  } cases[] = {
      {"0", "0", "38400", 0, 0, 38400, false},     // local, whatever line 3 says
      {"0", "-1", "fast,", 0, 0, 0, false},        // not a number: no error for a local call
      {"1", "4", "19200", 1, 19200, 19200, true},  // serial: the descriptor, plain bytes
      {"2", "0", "115200", 1, 115200, 115200, true},
      {"2", "-1", "115200", 1, 115200, 115200, false},  // telnet without a descriptor
      {"2", "999999", "9600", 1, 9600, 9600, true},
      {"3", "5", "2400", 1, 2400, 2400, false},  // a kind it does not know: remote, no descriptor
  };
  for (const auto& c : cases) {
    auto lines = CompleteLines();
    lines[0] = c.comm;
    lines[1] = c.handle;
    lines[2] = c.rate;
    WriteLines(lines);
    auto run = Run(ReadDoor32);
    ASSERT_TRUE(run.returned) << c.comm << " " << c.handle << run.console;
    EXPECT_EQ(door.comPort, c.comPort) << c.comm;
    EXPECT_EQ(door.baudRate, c.baudRate) << c.comm;
    EXPECT_EQ(door32Line.rate, c.keptRate) << c.comm;
    EXPECT_EQ(Door32NamesDescriptor(door32Line), c.namesDescriptor) << c.comm << " " << c.handle;
    EXPECT_EQ(door.nodeNumber, 3);  // the lines below are read as usual
  }
}

// Linux BBSes write comm type 0 for every native door; a line the sysop names in DOOR_COM1
// makes it a caller on COM1 at the file's rate, or 38400 where the file gives none.
TEST_F(Door32, CommTypeZeroWithDoorCom1IsACallerOnCom1) {
  struct Case {
    const char* doorCom1;
    const char* rate;
    int comPort;
    int baudRate;
  } cases[] = {
      {"stdio", "38400", 1, 38400}, {"fd:6", "0", 1, 38400},  {"fd:6,raw", "", 1, 38400},
      {"stdio", "fast,", 1, 38400},  // line 3 is still text for comm type 0: no read error
      {"stdio", "2400", 1, 2400},   {nullptr, "38400", 0, 0},  // without DOOR_COM1 it stays a local
                                                               // call
  };
  for (const auto& c : cases) {
    if (c.doorCom1) {
      setenv("DOOR_COM1", c.doorCom1, 1);
    } else {
      unsetenv("DOOR_COM1");
    }
    host::ForgetLineSettings();
    auto lines = CompleteLines();
    lines[0] = "0";
    lines[1] = "0";
    lines[2] = c.rate;
    WriteLines(lines);
    auto run = Run(ReadDoor32);
    ASSERT_TRUE(run.returned) << run.console;
    EXPECT_EQ(door.comPort, c.comPort) << (c.doorCom1 ? c.doorCom1 : "unset") << " " << c.rate;
    EXPECT_EQ(door.baudRate, c.baudRate) << (c.doorCom1 ? c.doorCom1 : "unset") << " " << c.rate;
    EXPECT_EQ(door.nodeNumber, 3);
  }
}

TEST_F(Door32, EmulationGivesAnsiForAnsiTerminals) {
  const std::pair<const char*, int> cases[] = {{"0", 0}, {"1", 1}, {"2", 0}, {"3", 1},
                                               {"4", 1}, {"5", 0}, {"-1", 0}};
  for (auto [emulation, ansi] : cases) {
    auto lines = CompleteLines();
    lines[9] = emulation;
    WriteLines(lines);
    ASSERT_TRUE(Run(ReadDoor32).returned);
    EXPECT_EQ(door.ansiGraphics, ansi) << emulation;
  }
}

TEST_F(Door32, SixteenBitFieldsKeepTheLowBits) {
  auto lines = CompleteLines();
  lines[7] = "65535";
  lines[8] = "70000";
  lines[10] = "65536";
  WriteLines(lines);
  ASSERT_TRUE(Run(ReadDoor32).returned);
  EXPECT_EQ(door.securityLevel, -1);
  EXPECT_EQ(door.minutesLeft, 4464);
  EXPECT_EQ(door.nodeNumber, 0);
}

TEST_F(Door32, ShortAndOddFiles) {
  // Ten lines and no node: the end of the file gives 0, no error.
  auto lines = CompleteLines();
  lines.pop_back();
  WriteLines(lines);
  ASSERT_TRUE(Run(ReadDoor32).returned);
  EXPECT_EQ(door.nodeNumber, 0);
  // An empty 12th line and more after it are not read.
  lines = CompleteLines();
  lines.push_back("");
  lines.push_back("extra");
  WriteLines(lines);
  ASSERT_TRUE(Run(ReadDoor32).returned);
  EXPECT_EQ(door.nodeNumber, 3);
  // LF only and no final line end.
  std::string lf = Join(CompleteLines(), "\n");
  lf.pop_back();
  Write("DOOR32.SYS", lf);
  ASSERT_TRUE(Run(ReadDoor32).returned);
  EXPECT_EQ(door.userAlias, "Countess");
  EXPECT_EQ(door.nodeNumber, 3);
  // An empty line where a number belongs is passed over, so the rest reads one line down.
  lines = CompleteLines();
  lines.insert(lines.begin() + 1, "");
  WriteLines(lines);
  ASSERT_TRUE(Run(ReadDoor32).returned);
  EXPECT_EQ(door32Line.handle, 5);
  EXPECT_EQ(door.userName, "Ada Lovelace");
  EXPECT_EQ(door.nodeNumber, 3);
}

TEST_F(Door32, Reports) {
  ExpectReport(ReadDoor32, "ERROR: " + Shown() + "DOOR32.SYS not found!");
  for (const char* bad : {"2147483648", "abc", "5,", "-2147483649"}) {
    auto lines = CompleteLines();
    lines[1] = bad;
    WriteLines(lines);
    ExpectReport(ReadDoor32, "ERROR reading from file: " + Shown() + "DOOR32.SYS!");
  }
  WriteLines(CompleteLines());
  MakeReadOnly("DOOR32.SYS");
  ExpectReport(ReadDoor32, NotWritable("DOOR32.SYS"), true);
}

TEST_F(Door32, ADescriptorThatIsNotOpenIsAStartUpError) {
  door32OpensLine = true;
  auto lines = CompleteLines();
  lines[1] = "999999";
  WriteLines(lines);
  ExpectReport(ReadDoor32, "ERROR: The caller's line in " + Shown() +
                               "DOOR32.SYS: descriptor 999999 is not open!");
  // Without a descriptor nothing is opened, and that is no error.
  lines[1] = "-1";
  WriteLines(lines);
  EXPECT_TRUE(Run(ReadDoor32).returned);
}

TEST_F(Door32, DoorCom1WinsOverTheDescriptor) {
  door32OpensLine = true;
  setenv("DOOR_COM1", "stdio", 1);
  host::ForgetLineSettings();
  auto lines = CompleteLines();
  lines[1] = "999999";
  WriteLines(lines);
  auto run = Run(ReadDoor32);
  EXPECT_TRUE(run.returned) << run.console;
}

// The whole start-up in a child process with the caller's socket inherited as the descriptor
// DOOR32.SYS names: the door's output reaches the caller through it, telnet-doubled for comm
// type 2 and as plain bytes for 1.
std::string OutputThroughInheritedLine(const char* commType) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return "socketpair failed";
  testing_support::TempDir dir;
  dir.Write("door.cfg",
            drop_test::Dos({"DOOR32", testing_support::DosFolder(dir.path()), "", "", "0"}));
  auto lines = CompleteLines();
  lines[0] = commType;
  lines[1] = std::to_string(pair[1]);
  dir.Write("DOOR32.SYS", Join(lines));
  pid_t pid = fork();
  if (pid == 0) {
    close(pair[0]);
    testing_support::ResetAll();
    unsetenv("DOOR_COM1");
    host::ForgetLineSettings();
    dos::SetCommandLine("quenlow", dir.path() + "/door.cfg");
    std::string console;
    dos::CaptureStdOutput(&console);
    dos::RunDosProgram([] {
      DoorInit();
      DoorWrite("hi\xFF");
      DoorExit();
    });
    host::CloseLines();
    _exit(console.find("ERROR") == std::string::npos ? 0 : 1);
  }
  close(pair[1]);
  std::string got;
  char buf[4096];
  ssize_t n;
  while ((n = read(pair[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<std::size_t>(n));
  close(pair[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the door failed";
  return got;
}

TEST(Door32Line, TheNamedDescriptorIsTheCallersLine) {
  std::string telnet = OutputThroughInheritedLine("2");
  EXPECT_NE(telnet.find("hi\xFF\xFF"), std::string::npos) << telnet;
  std::string raw = OutputThroughInheritedLine("1");
  EXPECT_NE(raw.find("hi\xFF"), std::string::npos) << raw;
  EXPECT_EQ(raw.find("hi\xFF\xFF"), std::string::npos) << raw;
}

}  // namespace
