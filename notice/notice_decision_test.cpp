#include "notice/notice_decision.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "door/core/door_info.h"
#include "platform/dos.h"
#include "platform/testing/temp_dir.h"
#include "testing/sfdoors_dat.h"

namespace {

using testing_support::TempDir;

// An SFDOORS.DAT whose line 21 (error correction) is given, cut short after lines lines.
std::string SfdoorsWithLine21(const std::string& line21, int lines = 24) {
  return testing_support::SfdoorsDat({.errorCorrected = line21, .lines = lines});
}

class NoticeDecisionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDoorInfo();
    dos::ResetDosForTest();
    setenv("DOOR_DRIVE_S", dir.path().c_str(), 1);
    door.comPort = 1;
    door.baudRate = 2400;
  }
  void TearDown() override {
    unsetenv("SFPATH");
    unsetenv("DOOR_DRIVE_S");
    ResetDoorInfo();
  }
  NoticeChoice Decide() {
    NoticeChoice choice = NoticeChoice::kNone;
    int code = dos::RunDosProgram([&] { choice = DecideNotice(); });
    EXPECT_EQ(code, 0);
    return choice;
  }
  TempDir dir;
};

TEST_F(NoticeDecisionTest, TheFileNameIsBuiltFromSfpath) {
  struct {
    const char* sfpath;
    const char* name;
  } cases[] = {{"c:\\sf", "C:\\SF\\SFDOORS.DAT"},
               {"C:\\SF\\", "C:\\SF\\SFDOORS.DAT"},
               {"", "\\SFDOORS.DAT"},
               {nullptr, "\\SFDOORS.DAT"},
               {"s:\\b\xe4r", "S:\\B\xe4R\\SFDOORS.DAT"}};
  for (auto& c : cases) {
    if (c.sfpath)
      setenv("SFPATH", c.sfpath, 1);
    else
      unsetenv("SFPATH");
    EXPECT_EQ(SfdoorsPathFromEnvironment(), c.name) << (c.sfpath ? c.sfpath : "(unset)");
  }
}

TEST_F(NoticeDecisionTest, Line21DecidesFirstThenPortThenRate) {
  struct {
    const char* what;
    std::string file;
    int comPort;
    int baudRate;
    int ansi;
    NoticeChoice expected;
  } cases[] = {
      {"TRUE is error-correcting", SfdoorsWithLine21("TRUE"), 1, 2400, 1, NoticeChoice::kNone},
      {"true in any case", SfdoorsWithLine21("true"), 1, 2400, 1, NoticeChoice::kNone},
      {"True in any case", SfdoorsWithLine21("True"), 1, 2400, 0, NoticeChoice::kNone},
      {"TRUE and a space is not", SfdoorsWithLine21("TRUE "), 1, 2400, 1, NoticeChoice::kColour},
      {"YES is not", SfdoorsWithLine21("YES"), 1, 2400, 0, NoticeChoice::kPlain},
      {"FALSE, ANSI caller", SfdoorsWithLine21("FALSE"), 2, 14400, 1, NoticeChoice::kColour},
      {"FALSE, plain caller", SfdoorsWithLine21("FALSE"), 2, 14400, 0, NoticeChoice::kPlain},
      {"port 0 is local", SfdoorsWithLine21("FALSE"), 0, 2400, 1, NoticeChoice::kNone},
      {"rate 0 is local", SfdoorsWithLine21("FALSE"), 1, 0, 1, NoticeChoice::kNone},
      {"short file: line 21 empty", SfdoorsWithLine21("", 10), 1, 2400, 1, NoticeChoice::kColour},
      {"empty file", "", 1, 2400, 0, NoticeChoice::kPlain},
      {"LF-only file is one line", "a\nb\n", 1, 2400, 1, NoticeChoice::kColour},
  };
  setenv("SFPATH", "s:\\spitfire", 1);
  for (auto& c : cases) {
    dir.Write("Spitfire/sfdoors.dat", c.file);
    door.comPort = static_cast<std::int16_t>(c.comPort);
    door.baudRate = c.baudRate;
    door.ansiGraphics = static_cast<std::uint8_t>(c.ansi);
    EXPECT_EQ(Decide(), c.expected) << c.what;
  }
}

TEST_F(NoticeDecisionTest, NoFileMeansNoNotice) {
  setenv("SFPATH", "s:\\nowhere", 1);
  EXPECT_EQ(Decide(), NoticeChoice::kNone);
  unsetenv("SFPATH");
  setenv("DOOR_DRIVE_C", dir.path().c_str(), 1);  // "\SFDOORS.DAT" on the current drive
  EXPECT_EQ(Decide(), NoticeChoice::kNone);
  unsetenv("DOOR_DRIVE_C");
}

// What the decision read, as the reports and the sysop's check tool tell it.
TEST_F(NoticeDecisionTest, TheDetailCountsTheLinesUpToLine21) {
  struct {
    const char* what;
    std::string file;
    int lines;
    const char* line21;
    bool problem;
  } cases[] = {
      {"24 lines", SfdoorsWithLine21("FALSE"), 21, "FALSE", false},
      {"20 lines", SfdoorsWithLine21("", 20), 20, "", true},
      {"line 21 without its line end", SfdoorsWithLine21("", 20) + "true", 21, "TRUE", false},
      {"line 21 present and empty", SfdoorsWithLine21("", 21), 21, "", false},
      {"empty file", "", 0, "", true},
      {"a DOS end-of-file mark after line 3",
       SfdoorsWithLine21("", 3) + "\x1a" + SfdoorsWithLine21("TRUE"), 3, "", true},
  };
  setenv("SFPATH", "s:\\", 1);
  for (auto& c : cases) {
    dir.Write("SFDOORS.DAT", c.file);
    NoticeDecision d;
    EXPECT_EQ(dos::RunDosProgram([&] { d = DecideNoticeInDetail(); }), 0);
    EXPECT_TRUE(d.sfpathSet) << c.what;
    EXPECT_EQ(d.openError, 0) << c.what;
    EXPECT_EQ(d.lines, c.lines) << c.what;
    EXPECT_EQ(d.line21, c.line21) << c.what;
    char text[300];
    EXPECT_EQ(NoticeSetupProblem(d, text, sizeof text), c.problem) << c.what << ": " << text;
  }
  // A file that cannot be opened: its error is kept, and the report names SFPATH's value.
  setenv("SFPATH", "s:\\elsewhere\x1b", 1);
  NoticeDecision d;
  EXPECT_EQ(dos::RunDosProgram([&] { d = DecideNoticeInDetail(); }), 0);
  EXPECT_NE(d.openError, 0);
  EXPECT_EQ(d.reason, NoticeReason::kNoFile);
  char text[300];
  ASSERT_TRUE(NoticeSetupProblem(d, text, sizeof text));
  EXPECT_NE(std::string(text).find("(SFPATH=s:\\elsewhere\x1b)"), std::string::npos) << text;
}

TEST_F(NoticeDecisionTest, ALocalLogonNeverGetsTheNotice) {
  setenv("SFPATH", "s:\\", 1);
  dir.Write("SFDOORS.DAT", SfdoorsWithLine21("FALSE"));
  door.comPort = 0;
  door.baudRate = 0;
  EXPECT_EQ(Decide(), NoticeChoice::kNone);
}

// A file that is there but may not be read is told with the Linux path tried and the system's
// words, SFDOORS.DAT and a notice file alike (as a user without privileges: root reads any file).
TEST_F(NoticeDecisionTest, AFileThatCannotBeReadSaysWhy) {
  setenv("SFPATH", "s:\\", 1);
  dir.Write("SFDOORS.DAT", SfdoorsWithLine21("FALSE"));
  dir.Write("NOEC.CLR", "notice\r\n");
  chmod((dir.path() + "/SFDOORS.DAT").c_str(), 0);
  chmod((dir.path() + "/NOEC.CLR").c_str(), 0);
  chmod(dir.path().c_str(), 0755);
  std::string both = testing_support::OutputAsUnprivilegedUser([] {
    char setup[1200] = "", file[900] = "";
    dos::RunDosProgram([&] {
      NoticeDecision d = DecideNoticeInDetail();
      NoticeSetupProblem(d, setup, sizeof setup);
      dos::TextFile f;
      dos::TextOpen(f, "S:\\NOEC.CLR");
      int error = dos::IoResult();
      NoticeFileProblem("NOEC.CLR", error, dos::LastOpenFailure(), "S:\\", file, sizeof file);
    });
    return std::string(setup) + "\n" + file;
  });
  EXPECT_EQ(both, "SFDOORS.DAT S:\\SFDOORS.DAT (SFPATH=s:\\): cannot read " + dir.path() +
                      "/SFDOORS.DAT: Permission denied; no caller is shown the notice.\n"
                      "NOEC.CLR in S:\\: cannot read " +
                      dir.path() +
                      "/NOEC.CLR: Permission denied; the caller sees only the <ENTER> prompt.");
}

}  // namespace
