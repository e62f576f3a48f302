// The sysop's check tool, run as the built program on the fixtures in tests/data.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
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
  cmd += "printf '" + input + "' | env -u DOOR_TEXT " + env + " '" + (build ? build : "") +
         "/tools/doorinfo/doorinfo' " + args + " 2>/dev/null";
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
            "multitasker: 0\n");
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
  EXPECT_EQ(run.out.rfind("\xFE Serial port locked at: 19200\r\nuserName: \"Ada Lovelace\"\n", 0),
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
      {"", "\a\a\xFE ERROR: Config file name not specified on command line!\r\n"},
      {"config/none.cfg", "\a\a\xFE ERROR: Unable to open file 'config/none.cfg'!\r\n"},
      {"config/badrate.cfg", "\a\a\xFE Error in configuration file 'config/badrate.cfg'!\r\n"},
      {"config/missing.cfg", "\a\a\xFE ERROR: CONFIG\\DOOR.SYS not found!\r\n"},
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
  std::string prompt = "\xFE Please enter your name: ";
  EXPECT_EQ(
      run.out.rfind("\xFE Local Logon\r\n" + prompt + prompt + "userName: \"Ada Lovelace\"\n", 0),
      0u)
      << run.out;
  EXPECT_TRUE(Has(run.out, "comPort: 0"));
  EXPECT_TRUE(Has(run.out, "dropPath: \"doorsys\""));
}

TEST(Doorinfo, LocalLogonWithoutAName) {
  auto run = RunDoorinfo("config/gap.cfg /L", "", "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out,
            "\xFE Local Logon\r\n\xFE Please enter your name: \r\n"
            "\a\a\xFE ERROR: No name entered for local logon!\r\n");
}

TEST(Doorinfo, WarnsAboutBareLineFeeds) {
  auto run = RunDoorinfo("config/lfonly.cfg");
  EXPECT_TRUE(Has(run.out, "comPort: 2"));
  EXPECT_TRUE(Has(run.out, "userName: \"\""));
  EXPECT_TRUE(Has(run.out,
                  "warning: lfonly\\door.sys has bare LF line ends, which DOS text rules do not "
                  "take as line ends; DOOR_TEXT=unix reads it as a Linux text file."))
      << run.out;

  auto unix = RunDoorinfo("config/lfonly.cfg", "DOOR_TEXT=unix");
  EXPECT_TRUE(Has(unix.out, "userName: \"Ada Lovelace\"")) << unix.out;
  EXPECT_TRUE(Has(unix.out, "userAlias: \"COUNTESS\""));
  EXPECT_TRUE(Has(unix.out, "minutesLeft: 41"));
  EXPECT_TRUE(Has(unix.out,
                  "warning: lfonly\\door.sys has bare LF line ends; DOOR_TEXT=unix is set, so it "
                  "was read as a Linux text file."));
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
