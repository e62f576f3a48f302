// The sysop's check tool, run as the built program on the fixtures in tests/data.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace {

struct ToolRun {
  std::string out;
  int status = -1;
};

// The built program.
std::string DoorinfoProgram() {
  const char* build = std::getenv("QUENLOW_BUILD_DIR");
  EXPECT_NE(build, nullptr);
  return std::string(build ? build : "") + "/tools/doorinfo/doorinfo";
}

// Runs doorinfo (or program) in tests/data (or in dir) with the given arguments (and an optional
// environment and input).
ToolRun RunDoorinfo(const std::string& args, const std::string& env = "",
                    const std::string& input = "", const std::string& dir = QUENLOW_TEST_DATA,
                    const std::string& program = DoorinfoProgram()) {
  std::string cmd = "cd '" + dir + "' && ";
  cmd += "printf '" + input + "' | env -u DOOR_TEXT -u DOOR_CHARSET -u DOOR_COM1 -u DOOR_COM2 " +
         "-u SFPATH " + env + " '" + program + "' " + args + " 2>/dev/null";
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
            "charset: cp437\n"
            "text: each file's first line end decides\n"
            "notice SFPATH: not set\n"
            "notice file: \"\\\\SFDOORS.DAT\": not found (/SFDOORS.DAT: No such file or "
            "directory)\n"
            "notice: none (no SFDOORS.DAT: nobody is shown the notice)\n"
            "notice uses: line 21 of SFDOORS.DAT, not the drop file's errorCorrected (1)\n"
            "warning: the door does not start: ERROR: The caller is on COM2, which has no line: "
            "set DOOR_COM2 to the caller's line!\n"
            "warning: SFPATH is not set, and \\SFDOORS.DAT on the current drive: not found "
            "(/SFDOORS.DAT: No such file or directory); no caller is shown the notice. Set SFPATH "
            "to the directory of SFDOORS.DAT.\n");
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

// A drop file that is there and readable but not writable is no "not found": the door opens drop
// files for reading and writing, and says so with the system's words.
TEST(Doorinfo, AReadOnlyDropFileSaysWhyItDoesNotOpen) {
  namespace fs = std::filesystem;
  char made[] = "/tmp/doorinfo-XXXXXX";
  ASSERT_NE(mkdtemp(made), nullptr);
  const std::string dir = made;
  {
    std::FILE* f = std::fopen((dir + "/quenlow.cfg").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("GAP\r\nS:\\\r\n\r\n\r\n0\r\n", f);
    std::fclose(f);
  }
  fs::copy_file(QUENLOW_TEST_DATA "/doorsys/DOOR.SYS", dir + "/DOOR.SYS");
  chmod((dir + "/DOOR.SYS").c_str(), 0444);
  auto run = RunDoorinfo("quenlow.cfg", "DOOR_DRIVE_S='" + dir + "'", "", dir);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "\a\a\u25A0 ERROR: cannot open S:\\DOOR.SYS (" + dir +
                         "/DOOR.SYS) for reading and writing: Permission denied!\r\n");
  // Really missing keeps the report sysops know.
  fs::remove(dir + "/DOOR.SYS");
  EXPECT_EQ(RunDoorinfo("quenlow.cfg", "DOOR_DRIVE_S='" + dir + "'", "", dir).out,
            "\a\a\u25A0 ERROR: S:\\DOOR.SYS not found!\r\n");
  fs::remove_all(dir);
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
  const std::string sfdoors = "SFPATH='s:\\' DOOR_DRIVE_S='" QUENLOW_TEST_DATA "/sfdoors'";
  auto sock = RunDoorinfo("config/door32sock.cfg", sfdoors);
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

// DOOR_TEXT and DOOR_CHARSET values the door refuses at start-up: the setting's line says so,
// and the door's own refusal follows, as the door would write it.
TEST(Doorinfo, TextRuleAndCharsetTheDoorWouldRefuse) {
  const std::string refusal = "warning: the door does not start: ";
  struct Case {
    std::string env;
    std::vector<std::string> lines;
    bool refused;
  } cases[] = {
      {"", {"charset: cp437", "text: each file's first line end decides"}, false},
      {"DOOR_TEXT=DOS", {"text: dos"}, false},
      {"DOOR_TEXT=unix", {"text: unix"}, false},
      {"DOOR_TEXT=crlf",
       {"text: DOOR_TEXT=crlf is none of dos and unix",
        refusal + "ERROR: DOOR_TEXT: unknown text rule 'crlf' (dos or unix; unset, each file's "
                  "first line end decides)"},
       true},
      {"DOOR_TEXT=\"$(printf 'x\033]0;t\007')\"",
       {"text: DOOR_TEXT=x\\x1B]0;t\\x07 is none of dos and unix"},
       true},
      {"DOOR_CHARSET=latin1",
       {refusal + "ERROR: DOOR_CHARSET: unknown character set 'latin1' (cp437, utf8 or auto)"},
       true},
  };
  for (const Case& c : cases) {
    auto run = RunDoorinfo("config/gap.cfg", c.env);
    EXPECT_EQ(run.status, 0) << c.env;
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << c.env << "\n" << run.out;
    EXPECT_TRUE(Has(run.out, "userName: \"Ada Lovelace\"")) << c.env << "\n" << run.out;
    for (const std::string& line : c.lines)
      EXPECT_TRUE(Has(run.out, line)) << c.env << ": " << line << "\n" << run.out;
    EXPECT_EQ(run.out.find(refusal + "ERROR: DOOR_") != std::string::npos, c.refused)
        << c.env << "\n"
        << run.out;
  }
}

// The notice's own decision, read by the notice's code, beside the drop file's field.
TEST(Doorinfo, TheNoticesDecisionBesideTheDropFilesField) {
  // The caller's COM2 has a line, so that the door would start.
  const std::string drive = "DOOR_DRIVE_S='" QUENLOW_TEST_DATA "' DOOR_COM2=fd:5 ";
  struct Case {
    const char* what;
    const char* config;
    std::string env;
    std::vector<std::string> lines;
    std::vector<std::string> absent;
  } cases[] = {
      {"line 21 TRUE, the drop file agrees",
       "config/sf.cfg",
       "SFPATH='S:\\sfdoors' " + drive,
       {"notice SFPATH: \"S:\\\\sfdoors\"",
        "notice file: \"S:\\\\SFDOORS\\\\SFDOORS.DAT\" (" QUENLOW_TEST_DATA "/sfdoors/SFDOORS.DAT)",
        "notice line 21: \"TRUE\"", "notice: none (line 21 is TRUE: an error-correcting link)",
        "notice uses: line 21 of SFDOORS.DAT, not the drop file's errorCorrected (1)"},
       {"warning", "note"}},
      {"line 21 FALSE, the drop file says error-correcting",
       "config/gap.cfg",
       "SFPATH='s:\\notice\\false' " + drive,
       {"notice line 21: \"FALSE\"",
        "notice: colour (NOEC.CLR, then <ENTER>: line 21 is not TRUE, an ANSI caller)",
        "warning: NOEC.CLR in ",
        "note: the drop file says the link is error-correcting, but line 21 of SFDOORS.DAT is not "
        "TRUE: the caller is shown the notice."},
       {}},
      {"no line 21",
       "config/gap.cfg",
       "SFPATH='s:\\notice\\short\\' " + drive,
       {"notice line 21: none (the file has 12 lines)",
        "warning: SFDOORS.DAT S:\\NOTICE\\SHORT\\SFDOORS.DAT has 12 lines and no line 21 (TRUE for "
        "an "
        "error-correcting link): every remote caller is shown the notice."},
       {}},
      {"a local logon",
       "config/gap.cfg /L",
       "SFPATH='s:\\notice\\false' " + drive,
       {"notice: none (comPort 0: a local logon or a local call)"},
       {"warning", "note"}},
  };
  for (const Case& c : cases) {
    auto run = RunDoorinfo(c.config, c.env,
                           std::string(c.config).find("/L") != std::string::npos ? "Ada\\n" : "");
    for (const std::string& line : c.lines) {
      bool prefix = line.back() != '.' && line.find("warning: NOEC") == 0;
      bool found = prefix ? run.out.find("\n" + line) != std::string::npos : Has(run.out, line);
      EXPECT_TRUE(found) << c.what << ": " << line << "\n" << run.out;
    }
    for (const std::string& word : c.absent)
      EXPECT_EQ(run.out.find(word + ": "), std::string::npos) << c.what << "\n" << run.out;
  }
}

TEST(Doorinfo, HelpAndVersion) {
  auto help = RunDoorinfo("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: doorinfo CONFIG [/L]\n", 0), 0u) << help.out;
  for (const char* name :
       {"DOOR_COM1", "DOOR_DRIVE_", "DOOR_TEXT", "DOOR_CHARSET", "SFPATH", "README"})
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

// Settings and names from outside reach the sysop's terminal escaped, as the door writes them on
// standard error: nothing in them can steer the terminal.
TEST(Doorinfo, OutsideTextIsEscaped) {
  struct Case {
    const char* what;
    const char* config;
    std::string env;
    std::string line;
  } cases[] = {
      {"DOOR_COM2", "config/gap.cfg", "DOOR_COM2=\"$(printf '/dev/tty\\033]0;x\\007')\"",
       "line: COM2: the serial device /dev/tty\\x1B]0;x\\x07 (DOOR_COM2)"},
      {"DOOR_COM2 unusable", "config/gap.cfg", "DOOR_COM2=\"$(printf 'fd:\\033[2J')\"",
       "line: COM2: DOOR_COM2 names nothing usable: "},
      {"DOOR_CHARSET", "config/gap.cfg", "DOOR_CHARSET=\"$(printf '\\033[31m\\233x')\"",
       "charset: DOOR_CHARSET=\\x1B[31m\u00A2x is none of cp437, utf8 and auto"},
      {"SFPATH", "config/gap.cfg", "SFPATH=\"$(printf 's:\\033c')\"",
       "notice SFPATH: \"s:\\x1Bc\""},
  };
  for (const Case& c : cases) {
    auto run = RunDoorinfo(c.config, c.env);
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << c.what << "\n" << run.out;
    EXPECT_NE(run.out.find(c.line), std::string::npos) << c.what << "\n" << run.out;
  }

  // A drop path in the configuration file, in the door's own report of the missing drop file.
  char dir[] = "/tmp/doorinfo-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string config = std::string(dir) + "/door.cfg";
  FILE* f = std::fopen(config.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("GAP\r\nx\x1b]0;owned\a\\\r\n\r\n\r\n0\r\n", f);
  std::fclose(f);
  auto run = RunDoorinfo(config);
  std::remove(config.c_str());
  rmdir(dir);
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << run.out;
  EXPECT_EQ(run.out, "\a\a\u25A0 ERROR: X\\x1B]0;OWNED\\x07\\DOOR.SYS not found!\r\n");
}

// A remote caller on a port with no line: doorinfo shows the refusal the door's start-up makes,
// worked out from the settings and the drop file alone (descriptor 5 is not open here).
TEST(Doorinfo, ARemoteCallerOnAPortWithNoLineIsRefusedAsTheDoorDoes) {
  const std::string refusal = "warning: the door does not start: ERROR: The caller is on ";
  struct Case {
    const char* what;
    const char* config;
    std::string env;
    std::string refused;  // "": the door starts
  } cases[] = {
      {"COM2, no line named", "config/gap.cfg", "",
       refusal + "COM2, which has no line: set DOOR_COM2 to the caller's line!"},
      {"COM2, only DOOR_COM1 named", "config/gap.cfg", "DOOR_COM1=stdio",
       refusal +
           "COM2, which has no line: set DOOR_COM2 to the caller's line (only DOOR_COM1 is set)!"},
      {"COM2 named", "config/gap.cfg", "DOOR_COM2=fd:5", ""},
      // The door refuses the setting itself; the line's report says why.
      {"COM2 named, unusable", "config/gap.cfg", "DOOR_COM2=fd:x", ""},
      {"a rate of 0 is a local call", "config/pcbnul.cfg", "", ""},
      {"a local logon", "config/gap.cfg /L", "", ""},
      {"DOOR32.SYS with handle -1", "config/door32nodesc.cfg", "",
       refusal +
           "COM1, which has no line: DOOR32.SYS names no descriptor (handle -1); set DOOR_COM1 "
           "to the caller's line!"},
      {"DOOR32.SYS with handle -1 and DOOR_COM1", "config/door32nodesc.cfg", "DOOR_COM1=stdio", ""},
      {"DOOR32.SYS naming its descriptor", "config/door32sock.cfg", "", ""},
      {"DOOR32.SYS comm type 0", "config/door32.cfg", "", ""},
  };
  for (const Case& c : cases) {
    bool local = std::string(c.config).find("/L") != std::string::npos;
    auto run = RunDoorinfo(c.config, c.env, local ? "Ada\\n" : "");
    EXPECT_EQ(run.status, 0) << c.what;
    if (c.refused.empty()) {
      EXPECT_EQ(run.out.find("the door does not start"), std::string::npos) << c.what << "\n"
                                                                            << run.out;
    } else {
      EXPECT_TRUE(Has(run.out, c.refused)) << c.what << "\n" << run.out;
    }
  }
}

// DOOR32.SYS with handle -1, as one BBS writes it: the refusal names the handle, and no second
// warning says the same.
TEST(Doorinfo, Door32WithoutADescriptorIsTheDoorsRefusal) {
  auto run = RunDoorinfo("config/door32nodesc.cfg",
                         "SFPATH='s:\\' DOOR_DRIVE_S='" QUENLOW_TEST_DATA "/sfdoors'");
  EXPECT_EQ(run.status, 0);
  std::size_t at = run.out.find("comPort: ");
  ASSERT_NE(at, std::string::npos) << run.out;
  EXPECT_EQ(run.out.substr(at),
            "comPort: 1\n"
            "timeOn: 0:00:00\n"
            "multitasker: 0\n"
            "line: COM1: no line (DOOR_COM1 is not set)\n"
            "charset: cp437\n"
            "text: each file's first line end decides\n"
            "notice SFPATH: \"s:\\\\\"\n"
            "notice file: \"S:\\\\SFDOORS.DAT\" (" QUENLOW_TEST_DATA
            "/sfdoors/SFDOORS.DAT)\n"
            "notice line 21: \"TRUE\"\n"
            "notice: none (line 21 is TRUE: an error-correcting link)\n"
            "notice uses: line 21 of SFDOORS.DAT, not the drop file's errorCorrected (0)\n"
            "warning: the door does not start: ERROR: The caller is on COM1, which has no line: "
            "DOOR32.SYS names no descriptor (handle -1); set DOOR_COM1 to the caller's line!\n"
            "note: the drop file says the link is not error-correcting, but line 21 of SFDOORS.DAT "
            "is TRUE: the caller is not shown the notice.\n");
}

// The notice's files that do not open are named with the Linux path tried and the system's
// words, as the door's own reports name the configuration and drop files. A file that may not be
// read is tried as an unprivileged user (root reads any file).
TEST(Doorinfo, NoticeFilesThatDoNotOpenNameTheLinuxPathAndWhy) {
  namespace fs = std::filesystem;
  char made[] = "/tmp/doorinfo-XXXXXX";
  ASSERT_NE(mkdtemp(made), nullptr);
  const std::string dir = made;
  chmod(dir.c_str(), 0755);
  auto write = [&](const std::string& name, const std::string& text, mode_t mode) {
    std::string path = dir + "/" + name;
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(text.c_str(), f);
    std::fclose(f);
    chmod(path.c_str(), mode);
  };
  write("quenlow.cfg", "GAP\r\nS:\\\r\n\r\n\r\n0\r\n", 0644);
  fs::copy_file(QUENLOW_TEST_DATA "/doorsys/DOOR.SYS", dir + "/DOOR.SYS");
  chmod((dir + "/DOOR.SYS").c_str(), 0666);  // the door opens drop files for writing too
  std::string sfdoors;
  for (int i = 1; i <= 21; ++i) sfdoors += "FALSE\r\n";
  const std::string unprivileged =
      geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  // A copy the unprivileged user can run wherever the build lies.
  const std::string program = dir + "/doorinfo";
  fs::copy_file(DoorinfoProgram(), program);
  chmod(program.c_str(), 0755);

  enum Kind { kNone, kFile, kFolder, kUnreadable };
  struct Case {
    const char* what;
    std::string sfpath;
    Kind sfdoors, notice;  // SFDOORS.DAT, NOEC.CLR
    std::vector<std::string> lines;
  } cases[] = {
      {"no such folder",
       "s:\\sf",
       kNone,
       kFile,
       {"notice file: \"S:\\\\SF\\\\SFDOORS.DAT\": not found (" + dir +
            "/SF/SFDOORS.DAT: No such file or directory)",
        "warning: SFDOORS.DAT S:\\SF\\SFDOORS.DAT (SFPATH=s:\\sf): not found (" + dir +
            "/SF/SFDOORS.DAT: No such file or directory); no caller is shown the notice."}},
      {"a drive without a mapping",
       "q:\\",
       kNone,
       kFile,
       {"notice file: \"Q:\\\\SFDOORS.DAT\": not found (drive Q: is not mapped: set DOOR_DRIVE_Q)",
        "warning: SFDOORS.DAT Q:\\SFDOORS.DAT (SFPATH=q:\\): not found (drive Q: is not mapped: "
        "set DOOR_DRIVE_Q); no caller is shown the notice."}},
      {"SFDOORS.DAT a directory",
       "s:\\",
       kFolder,
       kFile,
       {"notice file: \"S:\\\\SFDOORS.DAT\": cannot be read: " + dir +
            "/SFDOORS.DAT is a directory",
        "warning: SFDOORS.DAT S:\\SFDOORS.DAT (SFPATH=s:\\): cannot be read: " + dir +
            "/SFDOORS.DAT is a directory; no caller is shown the notice."}},
      {"SFDOORS.DAT unreadable",
       "s:\\",
       kUnreadable,
       kFile,
       {"notice file: \"S:\\\\SFDOORS.DAT\": cannot read " + dir +
            "/SFDOORS.DAT: Permission denied",
        "warning: SFDOORS.DAT S:\\SFDOORS.DAT (SFPATH=s:\\): cannot read " + dir +
            "/SFDOORS.DAT: Permission denied; no caller is shown the notice."}},
      {"NOEC.CLR missing",
       "s:\\",
       kFile,
       kNone,
       {"warning: NOEC.CLR in S:\\: not found (" + dir +
        "/NOEC.CLR: No such file or directory); the caller sees only the <ENTER> prompt."}},
      {"NOEC.CLR unreadable",
       "s:\\",
       kFile,
       kUnreadable,
       {"warning: NOEC.CLR in S:\\: cannot read " + dir +
        "/NOEC.CLR: Permission denied; the caller sees only the <ENTER> prompt."}},
  };
  // Puts name in place as kind says; true when it may not be read.
  auto place = [&](const char* name, Kind kind, const std::string& text) {
    std::string path = dir + "/" + name;
    fs::remove_all(path);
    if (kind == kFolder) fs::create_directory(path);
    if (kind == kFile || kind == kUnreadable) write(name, text, kind == kUnreadable ? 0 : 0644);
    return kind == kUnreadable;
  };
  for (const Case& c : cases) {
    bool unreadable = place("SFDOORS.DAT", c.sfdoors, sfdoors);
    unreadable = place("NOEC.CLR", c.notice, "notice\r\n") || unreadable;
    std::string env = "-u DOOR_DRIVE_Q SFPATH='" + c.sfpath + "' DOOR_DRIVE_S='" + dir +
                      "' DOOR_COM2=fd:5 " + (unreadable ? unprivileged : "");
    auto run = RunDoorinfo("quenlow.cfg", env, "", dir, program);
    EXPECT_EQ(run.status, 0) << c.what;
    EXPECT_TRUE(Has(run.out, "userName: \"Ada Lovelace\"")) << c.what << "\n" << run.out;
    for (const std::string& line : c.lines)
      EXPECT_TRUE(Has(run.out, line)) << c.what << ": " << line << "\n" << run.out;
  }
  fs::remove_all(dir);
}

}  // namespace
