// The sysop's check tool, run as the built program on the fixtures in tests/data.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

namespace {

struct ToolRun {
  std::string out;
  int status = -1;
};

// Runs doorinfo in tests/data with the given arguments (and an optional environment and input).
ToolRun RunDoorinfo(const std::string& args, const std::string& env = "",
                    const std::string& input = "") {
  const char* build = std::getenv("QUENLOW_BUILD_DIR");
  EXPECT_NE(build, nullptr);
  std::string cmd = "cd '" QUENLOW_TEST_DATA "' && ";
  cmd += "printf '" + input + "' | env -u DOOR_TEXT -u DOOR_CHARSET -u DOOR_COM1 -u DOOR_COM2 " +
         env + " '" + (build ? build : "") + "/tools/doorinfo/doorinfo' " + args + " 2>/dev/null";
  ToolRun run;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return run;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) run.out.append(buf, n);
  int status = pclose(p);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

bool Has(const std::string& out, const std::string& line) {
  return out.find(line + "\n") != std::string::npos;
}

TEST(Doorinfo, PrintsEveryFieldInTheRecordsOrder) {
  auto run = RunDoorinfo("config/gap.cfg");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out,
            "userName: \"Ada Lovelace\"\n"
            "firstName: \"\"\n"
            "doorName: \"\"\n"
            "userCity: \"London, UK\"\n"
            "userPhone: \"555-0199\"\n"
            "ansiGraphics: 1\n"
            "securityLevel: 77\n"
            "baudRate: 38400\n"
            "minutesLeft: 42\n"
            "configField3: \"Quenlow notice\"\n"
            "configField4: \"field four\"\n"
            "lockedBaud: 0\n"
            "dropPath: \"doorsys\\\\\"\n"
            "userAlias: \"Countess\"\n"
            "errorCorrected: 1\n"
            "nodeNumber: 3\n"
            "irqOverride: 0\n"
            "portOpen: 0\n"
            "ansiSavedRow: 1\n"
            "ansiSavedCol: 1\n"
            "ansiBuffer: \"\"\n"
            "cursorShape: -1\n"
            "statusLineOn: 1\n"
            "statusHelp: 0\n"
            "videoSegment: 47104\n"
            "ctsFlow: 1\n"
            "xonXoffFlow: 1\n"
            "xoffReceived: 0\n"
            "inChat: 0\n"
            "irqOnSlave: 0\n"
            "comPort: 2\n"
            "timeOn: 0:00:00\n"
            "multitasker: 0\n"
            "line: COM2: no line (DOOR_COM2 is not set)\n"
            "charset: cp437\n");
}

TEST(Doorinfo, OneFixtureOfEachFormat) {
  struct Case {
    const char* config;
    std::vector<std::string> lines;
  } cases[] = {
      {"config/rbbs.cfg",
       {"userName: \"Ada Lovelace\"", "userAlias: \"Ada Lovelace\"", "baudRate: 19200",
        "comPort: 1", "nodeNumber: 1", "errorCorrected: 0"}},
      {"config/wc.cfg",
       {"userName: \"Ada Lovelace\"", "userPhone: \"555-0199\"", "baudRate: 19200", "comPort: 2",
        "nodeNumber: 3", "errorCorrected: 1"}},
      {"config/sf.cfg",
       {"userName: \"Ada Lovelace\"", "userCity: \"\"", "baudRate: 38400", "comPort: 2",
        "nodeNumber: 3", "errorCorrected: 1"}},
      {"config/pcb.cfg",
       {"userName: \"Ada Lovelace\"", "userCity: \"London, UK\"", "userPhone: \"555-0199\"",
        "securityLevel: 77", "minutesLeft: 42", "comPort: 2", "errorCorrected: 1"}},
      {"config/wwiv.cfg",
       {"userName: \"Ada Lovelace\"", "userAlias: \"COUNTESS\"", "minutesLeft: 42",
        "baudRate: 38400", "comPort: 2", "nodeNumber: 1"}},
  };
  for (const Case& c : cases) {
    auto run = RunDoorinfo(c.config);
    EXPECT_EQ(run.status, 0) << c.config;
    for (const std::string& line : c.lines)
      EXPECT_TRUE(Has(run.out, line)) << c.config << ": " << line << "\n" << run.out;
  }
}

TEST(Doorinfo, LockedRateReportComesFirst) {
  auto run = RunDoorinfo("config/tribbs.cfg");
  EXPECT_EQ(run.out.rfind("\u25A0 Serial port locked at: 19200\r\nuserName: \"Ada Lovelace\"\n", 0),
            0u)
      << run.out;
  EXPECT_TRUE(Has(run.out, "lockedBaud: 19200"));
  EXPECT_TRUE(Has(run.out, "userAlias: \"Countess\""));
}

TEST(Doorinfo, ProblemsAreTheDoorsOwnReport) {
  struct Case {
    const char* args;
    std::string out;
  } cases[] = {
      {"", "\a\a\u25A0 ERROR: Config file name not specified on command line!\r\n"},
      {"config/none.cfg",
       "\a\a\u25A0 ERROR: Unable to open file 'config/none.cfg'! (config/none.cfg -> " +
           std::string(QUENLOW_TEST_DATA) + "/config/none.cfg: No such file or directory)\r\n"},
      {"config/badrate.cfg",
       "\a\a\u25A0 Error in configuration file 'config/badrate.cfg'! line 5: the locked rate "
       "must be a number\r\n"},
      {"config/missing.cfg", "\a\a\u25A0 ERROR: CONFIG\\DOOR.SYS not found!\r\n"},
  };
  for (const Case& c : cases) {
    auto run = RunDoorinfo(c.args);
    EXPECT_EQ(run.status, 0) << c.args;
    EXPECT_EQ(run.out, c.out) << c.args;
  }
}

TEST(Doorinfo, LocalLogonTakesTheNameFromInput) {
  auto run = RunDoorinfo("config/gap.cfg /l", "", "\\nAda Lovelace\\n");
  EXPECT_EQ(run.status, 0);
  std::string prompt = "\u25A0 Please enter your name: ";
  EXPECT_EQ(
      run.out.rfind("\u25A0 Local Logon\r\n" + prompt + prompt + "userName: \"Ada Lovelace\"\n", 0),
      0u)
      << run.out;
  EXPECT_TRUE(Has(run.out, "comPort: 0"));
  EXPECT_TRUE(Has(run.out, "dropPath: \"doorsys\""));
}

TEST(Doorinfo, LocalLogonWithoutAName) {
  auto run = RunDoorinfo("config/gap.cfg /L", "", "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out,
            "\u25A0 Local Logon\r\n\u25A0 Please enter your name: \r\n"
            "\a\a\u25A0 ERROR: No name entered for local logon!\r\n");
}

// An LF-only file reads as Linux text by itself (a note says so); with DOOR_TEXT=dos it is one
// line, and the warning says how to read it.
TEST(Doorinfo, TellsHowBareLineFeedsWereRead) {
  auto run = RunDoorinfo("config/lfonly.cfg");
  EXPECT_TRUE(Has(run.out, "userName: \"Ada Lovelace\"")) << run.out;
  EXPECT_TRUE(Has(run.out, "userAlias: \"COUNTESS\""));
  EXPECT_TRUE(Has(run.out, "minutesLeft: 41"));
  EXPECT_TRUE(Has(
      run.out, "note: lfonly\\door.sys has bare LF line ends; it was read as a Linux text file."))
      << run.out;

  auto dos = RunDoorinfo("config/lfonly.cfg", "DOOR_TEXT=dos");
  EXPECT_TRUE(Has(dos.out, "comPort: 2"));
  EXPECT_TRUE(Has(dos.out, "userName: \"\""));
  EXPECT_TRUE(Has(dos.out,
                  "warning: lfonly\\door.sys has bare LF line ends that were read as ordinary "
                  "characters (DOS text rules: its first line end is a CR, or DOOR_TEXT=dos is "
                  "set); DOOR_TEXT=unix reads them as line ends."))
      << dos.out;

  auto unix = RunDoorinfo("config/lfonly.cfg", "DOOR_TEXT=unix");
  EXPECT_TRUE(Has(unix.out, "userName: \"Ada Lovelace\"")) << unix.out;
}

// The same file with DOOR_COM1 set, as a Linux BBS runs a native door: a caller on COM1.
TEST(Doorinfo, Door32CommTypeZeroWithDoorCom1) {
  auto run = RunDoorinfo("config/door32.cfg", "DOOR_COM1=stdio");
  EXPECT_TRUE(Has(run.out, "comPort: 1")) << run.out;
  EXPECT_TRUE(Has(run.out, "baudRate: 38400")) << run.out;
  EXPECT_TRUE(Has(run.out, "line: COM1: standard input and output (plain bytes) (DOOR_COM1)"))
      << run.out;
  EXPECT_FALSE(Has(run.out, "comm type 0")) << run.out;
}

// WWIV's DOOR32.SYS: comm type 0 beside a rate, and seconds where the minutes belong.
TEST(Doorinfo, Door32WarningsAndTheLine) {
  auto run = RunDoorinfo("config/door32.cfg");
  EXPECT_TRUE(Has(run.out, "userName: \"Ada Lovelace\"")) << run.out;
  EXPECT_TRUE(Has(run.out, "line: none (a local call)"));
  EXPECT_TRUE(
      Has(run.out, "warning: DOOR32.SYS gives 2460 minutes left, more than a day: seconds?"));
  EXPECT_TRUE(Has(run.out,
                  "warning: DOOR32.SYS says comm type 0 (local) with a rate of 38400; the door "
                  "takes it as a local call with no caller's line."));

  // The descriptor it names is told, not opened (5 is not open in doorinfo).
  auto sock = RunDoorinfo("config/door32sock.cfg");
  EXPECT_TRUE(Has(sock.out, "comPort: 1")) << sock.out;
  EXPECT_TRUE(Has(sock.out, "line: COM1: the inherited descriptor 5 (telnet) (DOOR32.SYS)"))
      << sock.out;
  EXPECT_EQ(sock.out.find("warning"), std::string::npos) << sock.out;

  // DOOR_COM1 wins.
  auto named = RunDoorinfo("config/door32sock.cfg", "DOOR_COM1=fd:3,raw");
  EXPECT_TRUE(Has(named.out, "line: COM1: the inherited descriptor 3 (plain bytes) (DOOR_COM1)"))
      << named.out;
}

TEST(Doorinfo, CharsetTheDoorWouldUse) {
  EXPECT_TRUE(Has(RunDoorinfo("config/gap.cfg", "DOOR_CHARSET=UTF-8").out, "charset: utf8"));
  EXPECT_TRUE(Has(RunDoorinfo("config/gap.cfg", "DOOR_CHARSET=latin1").out,
                  "charset: DOOR_CHARSET=latin1 is none of cp437, utf8 and auto"));
}

TEST(Doorinfo, HelpAndVersion) {
  auto help = RunDoorinfo("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: doorinfo CONFIG [/L]\n", 0), 0u) << help.out;
  for (const char* name : {"DOOR_COM1", "DOOR_DRIVE_", "DOOR_TEXT", "DOOR_CHARSET", "README"})
    EXPECT_NE(help.out.find(name), std::string::npos) << name;
  auto version = RunDoorinfo("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(std::regex_match(version.out, std::regex("doorinfo [0-9.]+\n"))) << version.out;
}

TEST(Doorinfo, ControlBytesAreEscaped) {
  auto run = RunDoorinfo("config/pcbnul.cfg");
  EXPECT_TRUE(Has(run.out,
                  "userName: \"COUNTESS\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00"
                  "\\x00\\x00\\x00\\x00\\x00\\x00\\x00\""))
      << run.out;
  EXPECT_TRUE(Has(run.out, "baudRate: 0"));
}

}  // namespace
