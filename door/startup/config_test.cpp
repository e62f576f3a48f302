#include "door/startup/config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "door/core/door_info.h"
#include "door/core/upper_string.h"
#include "door/dropfiles/door_info_dump.h"
#include "platform/dos.h"
#include "platform/testing/door_run.h"
#include "platform/testing/dos_text.h"
#include "platform/testing/temp_dir.h"

namespace {

using testing_support::DoorRun;
using testing_support::Dos;
using testing_support::DosFolder;
using testing_support::Failure;

class ReadConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDoorInfo();
    dos::ResetDosForTest();
    unsetenv("DOOR_TEXT");
    drop = DosFolder(dir.path());
    cfg = drop + "quenlow.cfg";
  }
  void TearDown() override { dos::ResetDosForTest(); }

  void WriteConfig(const std::string& bytes) { dir.Write("quenlow.cfg", bytes); }
  // A configuration naming this test's folder as the drop folder.
  void WriteConfigFor(std::string_view type, std::string_view rate = "0") {
    WriteConfig(Dos({type, drop, "field three", "field four", rate}));
  }
  DoorRun Start(const std::string& tail) {
    dos::SetCommandLine("quenlow", tail);
    return testing_support::RunAsDoor([] { ReadConfig(); });
  }
  void ExpectFailure(const DoorRun& run, const std::string& text) {
    EXPECT_FALSE(run.returned);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.exitHookRuns, 1);
    EXPECT_EQ(run.console, Failure(text));
  }
  // A small DOOR.SYS in the drop folder.
  void WriteDoorSys() {
    dir.Write("DOOR.SYS",
              Dos({"COM2:", "2400", "x", "3", "x", "x", "x", "x", "x", "Ada Lovelace"}));
  }

  testing_support::TempDir dir;
  std::string drop, cfg;
};

TEST_F(ReadConfigTest, NoParameter) {
  ExpectFailure(Start(""), "ERROR: Config file name not specified on command line!");
}

std::string WorkingDirectory() {
  char cwd[4096];
  return getcwd(cwd, sizeof cwd) ? cwd : "";
}

// The name as typed, then the Linux path tried and why it did not open.
TEST_F(ReadConfigTest, FileThatCannotBeOpenedIsNamedAsTyped) {
  ExpectFailure(Start("Missing.Cfg"), "ERROR: Unable to open file 'Missing.Cfg'! (Missing.Cfg -> " +
                                          WorkingDirectory() +
                                          "/Missing.Cfg: No such file or directory)");
  dir.MakeDir("folder.cfg");
  ExpectFailure(Start(drop + "folder.cfg"), "ERROR: Unable to open file '" + drop +
                                                "folder.cfg'! (" + dir.path() +
                                                "/folder.cfg is a directory)");
  ExpectFailure(Start(dir.path() + "/folder.cfg"), "ERROR: Unable to open file '" + dir.path() +
                                                       "/folder.cfg'! (" + dir.path() +
                                                       "/folder.cfg is a directory)");
}

TEST_F(ReadConfigTest, LocalLogonStillNeedsTheFile) {
  ExpectFailure(Start("none.cfg /L"), "ERROR: Unable to open file 'none.cfg'! (none.cfg -> " +
                                          WorkingDirectory() +
                                          "/none.cfg: No such file or directory)");
}

// A Linux host writes Linux paths on the door's command line: a file there is taken as it is,
// also where the same text read as a DOS name would map elsewhere (drive D: on /srv/bbs turns
// /srv/bbs/quenlow.cfg into /srv/bbs/srv/bbs/quenlow.cfg).
TEST_F(ReadConfigTest, TheConfigurationIsALinuxPathWhenAFileIsThere) {
  WriteConfigFor("GAP");
  WriteDoorSys();
  setenv("DOOR_DRIVE_D", dir.path().c_str(), 1);
  std::string linuxName = dir.path() + "/quenlow.cfg";
  std::string node = dir.path() + "/node1";
  std::string before = WorkingDirectory();
  dir.MakeDir("node1");
  ASSERT_EQ(chdir(node.c_str()), 0);
  auto run = Start(linuxName);
  EXPECT_TRUE(run.returned) << run.console;
  EXPECT_EQ(door.userName, "Ada Lovelace");
  // Relative to the working directory, and as a DOS name as before.
  EXPECT_TRUE(Start("../quenlow.cfg").returned);
  EXPECT_TRUE(Start("D:\\QUENLOW.CFG").returned);
  EXPECT_TRUE(Start("\\quenlow.cfg").returned);
  // Neither a Linux file nor a DOS one: both paths tried are named.
  std::string missing = dir.path() + "/none.cfg";
  ExpectFailure(Start(missing), "ERROR: Unable to open file '" + missing + "'! (no file " +
                                    missing + "; as a DOS name " + missing + " -> " + dir.path() +
                                    missing + ": No such file or directory)");
  ASSERT_EQ(chdir(before.c_str()), 0);
  unsetenv("DOOR_DRIVE_D");
}

TEST_F(ReadConfigTest, ADriveWithoutAMappingIsNamed) {
  unsetenv("DOOR_DRIVE_Q");
  ExpectFailure(Start("Q:\\BBS\\QUENLOW.CFG"),
                "ERROR: Unable to open file 'Q:\\BBS\\QUENLOW.CFG'! (drive Q: is not mapped: set "
                "DOOR_DRIVE_Q)");
}

// A file that is there but may not be read says so, with the system's words (as a user without
// privileges: root reads any file).
TEST_F(ReadConfigTest, AFileThatCannotBeReadSaysWhy) {
  WriteConfigFor("GAP");
  std::string path = dir.path() + "/quenlow.cfg";
  chmod(path.c_str(), 0);
  chmod(dir.path().c_str(), 0755);
  std::string console =
      testing_support::OutputAsUnprivilegedUser([&] { return Start(path).console; });
  EXPECT_EQ(console, Failure("ERROR: Unable to open file '" + path + "'! (cannot read " + path +
                             ": Permission denied)"));
}

// The report names the line, after the words it always had.
TEST_F(ReadConfigTest, RateThatIsNotANumber) {
  for (std::string_view rate : {"FAST", "19200,", "$", "99999999999"}) {
    WriteConfigFor("GAP", rate);
    ExpectFailure(Start(cfg), "Error in configuration file '" + cfg +
                                  "'! line 5: the locked rate must be a number");
  }
  // An empty line 5 takes the number from the next line: that is the line named.
  WriteConfig(Dos({"GAP", drop, "three", "four", "", "", "FAST"}));
  ExpectFailure(Start(cfg), "Error in configuration file '" + cfg +
                                "'! line 7: the locked rate must be a number");
  // Linux text: every LF ends a line.
  WriteConfig("GAP\n" + drop + "\nthree\nfour\nFAST\n");
  ExpectFailure(Start(cfg), "Error in configuration file '" + cfg +
                                "'! line 5: the locked rate must be a number");
}

TEST_F(ReadConfigTest, BadRateFailsEvenForALocalLogon) {
  WriteConfigFor("GAP", "FAST");
  dos::SetStdInputForTest("Ada\r");
  ExpectFailure(Start(cfg + " /L"), "Error in configuration file '" + cfg +
                                        "'! line 5: the locked rate must be a number");
}

TEST_F(ReadConfigTest, FiveLinesAreStoredAsRead) {
  WriteConfig(Dos({"gap", drop, "  three  ", "", "0", "ignored"}));
  WriteDoorSys();
  auto run = Start(cfg);
  ASSERT_TRUE(run.returned) << run.console;
  EXPECT_EQ(door.dropPath, drop);
  EXPECT_EQ(door.configField3, "  three  ");
  EXPECT_EQ(door.configField4, "");
  EXPECT_EQ(door.lockedBaud, 0);
  EXPECT_EQ(run.console, "");
  EXPECT_EQ(door.userName, "Ada Lovelace");
}

TEST_F(ReadConfigTest, LongTextLineIsCut) {
  WriteConfig(Dos({"GAP", drop, std::string(300, '3'), "four", "0"}));
  WriteDoorSys();
  ASSERT_TRUE(Start(cfg).returned);
  EXPECT_EQ(door.configField3.view(), std::string(255, '3'));
  EXPECT_EQ(door.configField4, "four");
}

TEST_F(ReadConfigTest, DropPathGetsItsBackslash) {
  for (std::string path : {drop, drop.substr(0, drop.size() - 1)}) {
    WriteConfig(Dos({"GAP", path, "", "", "0"}));
    WriteDoorSys();
    ASSERT_TRUE(Start(cfg).returned);
    EXPECT_EQ(door.dropPath, drop);
  }
}

TEST_F(ReadConfigTest, EmptyDropPathIsTheRootOfTheCurrentDrive) {
  WriteConfig(Dos({"SF", "", "", "", "0"}));
  auto run = Start(cfg);
  EXPECT_EQ(door.dropPath, "\\");
  ExpectFailure(run, "ERROR: \\SFDOORS.DAT not found!");
}

// A configuration file written on Linux reads line by line; one that starts with CR LF keeps the
// DOS rules, so a later bare LF stays inside its line.
TEST_F(ReadConfigTest, LineEndsAreFoundByTheFile) {
  WriteDoorSys();
  WriteConfig("gap\n" + std::string(drop) + "\nthree\nfour\n0\n");
  auto run = Start(cfg);
  ASSERT_TRUE(run.returned) << run.console;
  EXPECT_EQ(door.configField3, "three");
  EXPECT_EQ(door.configField4, "four");
  WriteConfig("gap\r\n" + std::string(drop) + "\r\nthree\nfour\r\n\r\n0\r\n");
  run = Start(cfg);
  ASSERT_TRUE(run.returned) << run.console;
  EXPECT_EQ(door.configField3, "three\nfour");
  EXPECT_EQ(door.configField4, "");
}

TEST_F(ReadConfigTest, TypesChooseTheirReadersInAnyCase) {
  struct Case {
    const char* type;
    const char* report;
  } cases[] = {
      {"GAP", "DOOR.SYS not found!"},    {"pcb", "PCBOARD.SYS not found!"},
      {"Sf", "SFDOORS.DAT not found!"},  {"rbbs", "DORINFO1.DEF not found!"},
      {"wc", "CALLINFO.BBS not found!"}, {"TriBBS", "TRIBBS.SYS not found!"},
      {"wwiv", "CHAIN.TXT not found!"},  {"Door32", "DOOR32.SYS not found!"},
  };
  for (const Case& c : cases) {
    WriteConfigFor(c.type);
    ExpectFailure(Start(cfg), "ERROR: " + UpperString(Str255(drop)).str() + c.report);
  }
}

TEST_F(ReadConfigTest, UnknownTypes) {
  struct Case {
    std::string line, shown;
  } cases[] = {
      {"GAP ", "GAP "}, {"", ""}, {"maximus", "MAXIMUS"}, {"g\xE4p", "G\xE4P"}, {" SF", " SF"},
  };
  for (const Case& c : cases) {
    WriteConfigFor(c.line);
    ExpectFailure(Start(cfg), "Error in configuration--invalid BBS type '" + c.shown + "'!");
  }
}

TEST_F(ReadConfigTest, EmptyFileIsAnInvalidType) {
  WriteConfig("");
  auto run = Start(cfg);
  ExpectFailure(run, "Error in configuration--invalid BBS type ''!");
  EXPECT_EQ(door.lockedBaud, 0);
}

TEST_F(ReadConfigTest, FourLineFileLeavesThePortUnlocked) {
  WriteConfig(Dos({"GAP", drop, "3", "4"}));
  WriteDoorSys();
  auto run = Start(cfg);
  ASSERT_TRUE(run.returned);
  EXPECT_EQ(door.lockedBaud, 0);
  EXPECT_EQ(run.console, "");
}

TEST_F(ReadConfigTest, LockedRateIsReportedAfterTheDropFile) {
  struct Case {
    std::string lines;
    std::int32_t rate;
  } cases[] = {
      {Dos({"19200"}), 19200},
      {Dos({"", "  38400 baud"}), 38400},  // an empty line 5: the number of the next line
      {Dos({"$4B00"}), 19200},
      {Dos({"-1"}), -1},
  };
  for (const Case& c : cases) {
    WriteConfig(Dos({"GAP", drop, "", ""}) + c.lines);
    WriteDoorSys();
    auto run = Start(cfg);
    ASSERT_TRUE(run.returned) << run.console;
    EXPECT_EQ(door.lockedBaud, c.rate);
    EXPECT_EQ(door.baudRate, 2400);
    EXPECT_EQ(run.console, "\xFE Serial port locked at: " + std::to_string(c.rate) + "\r\n");
  }
}

TEST_F(ReadConfigTest, LockedRateIsNotReportedWhenTheDropFileFails) {
  WriteConfigFor("GAP", "19200");
  auto run = Start(cfg);
  EXPECT_EQ(door.lockedBaud, 19200);
  ExpectFailure(run, "ERROR: " + UpperString(Str255(drop)).str() + "DOOR.SYS not found!");
}

TEST_F(ReadConfigTest, NumberAsSecondParameterIsNotALocalLogon) {
  WriteConfigFor("GAP");
  WriteDoorSys();
  auto run = Start(cfg + " 5");
  ASSERT_TRUE(run.returned);
  EXPECT_EQ(door.userName, "Ada Lovelace");
  EXPECT_EQ(door.comPort, 2);
}

TEST_F(ReadConfigTest, LocalLogonInEitherCase) {
  for (const char* sw : {"/L", "/l"}) {
    ResetDoorInfo();
    WriteConfig(Dos({"not a type", "C:\\NOWHERE", "three", "four", "19200"}));
    dos::SetStdInputForTest("Ada Lovelace\r");
    auto run = Start(cfg + " " + sw + " extra");
    ASSERT_TRUE(run.returned) << run.console;
    EXPECT_EQ(run.console, "\xFE Local Logon\r\n\xFE Please enter your name: ");
    EXPECT_EQ(door.userName, "Ada Lovelace");
    EXPECT_EQ(door.dropPath, "C:\\NOWHERE");  // as read: no drop file is looked for
    EXPECT_EQ(door.configField3, "three");
    EXPECT_EQ(door.lockedBaud, 19200);  // stored, but not reported
    // Every other caller field keeps its initial value.
    DoorInfo expected;
    expected.userName = "Ada Lovelace";
    expected.dropPath = "C:\\NOWHERE";
    expected.configField3 = "three";
    expected.configField4 = "four";
    expected.lockedBaud = 19200;
    EXPECT_EQ(DumpDoorInfo(door), DumpDoorInfo(expected));
  }
}

TEST_F(ReadConfigTest, EmptyNameAsksAgain) {
  WriteConfigFor("GAP");
  dos::SetStdInputForTest("\r\rAda\r");
  auto run = Start(cfg + " /L");
  ASSERT_TRUE(run.returned);
  EXPECT_EQ(door.userName, "Ada");
  std::string prompt = "\xFE Please enter your name: ";
  EXPECT_EQ(run.console, "\xFE Local Logon\r\n" + prompt + prompt + prompt);
}

TEST_F(ReadConfigTest, EndOfInputAtTheNamePromptEndsTheProgram) {
  WriteConfigFor("GAP");
  std::string prompt = "\xFE Please enter your name: ";
  for (const char* input : {"", "\r\r"}) {
    dos::SetStdInputForTest(input);
    auto run = Start(cfg + " /L");
    EXPECT_FALSE(run.returned);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.exitHookRuns, 1);
    std::string prompts = prompt;
    for (const char* p = input; *p; ++p) prompts += prompt;
    EXPECT_EQ(run.console, "\xFE Local Logon\r\n" + prompts + "\r\n" +
                               Failure("ERROR: No name entered for local logon!"));
  }
}

TEST_F(ReadConfigTest, NameTypedWithoutALineEndAtTheEndOfInputIsTaken) {
  WriteConfigFor("GAP");
  dos::SetStdInputForTest("Ada");
  auto run = Start(cfg + " /L");
  ASSERT_TRUE(run.returned);
  EXPECT_EQ(door.userName, "Ada");
}

}  // namespace
