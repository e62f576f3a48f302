// The notice program's reports to the sysop: what it could not find is logged and shown on the
// local screen, while the caller's screen stays exactly as without the report.
#include "notice/notice.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "door/core/door_info.h"
#include "door/serial/com.h"
#include "platform/call_log.h"
#include "platform/console.h"
#include "platform/testing/door_run.h"
#include "platform/testing/screen_text.h"
#include "platform/testing/temp_dir.h"
#include "platform/testing/test_line.h"
#include "testing/caller_on_com1.h"
#include "testing/reset_all.h"
#include "testing/sfdoors_dat.h"

namespace {

using testing_support::RowTrimmed;
using testing_support::TempDir;

// An SFDOORS.DAT whose line 21 (error correction) is given, cut short after lines lines.
std::string Sfdoors(const std::string& line21, int lines = 21) {
  return testing_support::SfdoorsDat({.errorCorrected = line21, .lines = lines});
}

class NoticeReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::ResetAll();
    crt::Window(1, 1, 80, 23);
    char buf[4096];
    cwd_ = getcwd(buf, sizeof buf);
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    setenv("DOOR_DRIVE_C", dir_.path().c_str(), 1);  // the door's directory is C:\ here
    log_ = dir_.path() + "/calls.log";
    setenv("DOOR_LOG", log_.c_str(), 1);
    // Headless here, so the reports also go to standard error: kept out of the test's output.
    savedStderr_ = dup(STDERR_FILENO);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, STDERR_FILENO);
    close(null);
    calllog::StartCallLog();
    door.timeOn = {12, 0, 0};
    testing_support::CallerOnCom1(2400, true);
  }
  void TearDown() override {
    ComClose();
    unsetenv("SFPATH");
    unsetenv("DOOR_DRIVE_C");
    unsetenv("DOOR_LOG");
    dup2(savedStderr_, STDERR_FILENO);
    close(savedStderr_);
    ASSERT_EQ(chdir(cwd_.c_str()), 0);
    testing_support::ResetAll();
  }
  // Runs the check with a key waiting at the local keyboard; what the caller got.
  std::string Check() {
    crt::PushKey('x');
    auto run = testing_support::RunAsDoor([] { CheckErrorCorrection(); });
    EXPECT_TRUE(run.returned) << run.exitCode;
    return testing_support::TestLineTakeSent();
  }
  std::string Log() { return testing_support::ReadWholeFile(log_); }

  TempDir dir_;
  std::string cwd_, log_;
  int savedStderr_ = -1;
};

const std::string kPrompt = "\x1b[0;1;33;40m\x1b[22;1H<ENTER>";

TEST_F(NoticeReportTest, WhatTheSysopMustFixIsLoggedAndShownButNotToTheCaller) {
  struct Case {
    const char* what;
    const char* sfpath;   // nullptr: unset
    std::string sfdoors;  // "" : no file
    bool noticeFile;
    bool noticeFolder;   // a directory where the notice file should be
    bool shown;          // the caller gets the notice's text
    bool prompt;         // the caller gets the prompt
    std::string logged;  // "" : no warning
  } cases[] = {
      {"SFPATH unset, no file at the root", nullptr, "", true, false, false, false,
       "warning: SFPATH is not set, and \\SFDOORS.DAT on the current drive: not found (" +
           dir_.path() +
           "/SFDOORS.DAT: No such file or directory); no caller is shown the notice. Set SFPATH "
           "to the directory of SFDOORS.DAT."},
      {"SFPATH names a folder without the file", "c:\\sf", "", true, false, false, false,
       "warning: SFDOORS.DAT C:\\SF\\SFDOORS.DAT (SFPATH=c:\\sf): not found (" + dir_.path() +
           "/SF/SFDOORS.DAT: No such file or directory); no caller is shown the notice."},
      {"SFPATH on a drive without a mapping", "q:\\", "", true, false, false, false,
       "warning: SFDOORS.DAT Q:\\SFDOORS.DAT (SFPATH=q:\\): not found (drive Q: is not mapped: "
       "set DOOR_DRIVE_Q); no caller is shown the notice."},
      {"a file without line 21", "c:\\", Sfdoors("", 12), true, false, true, true,
       "warning: SFDOORS.DAT C:\\SFDOORS.DAT has 12 lines and no line 21 (TRUE for an "
       "error-correcting link): every remote caller is shown the notice."},
      {"no notice file", "c:\\", Sfdoors("FALSE"), false, false, false, true,
       "warning: NOEC.CLR in C:\\: not found (" + dir_.path() +
           "/NOEC.CLR: No such file or directory); the caller sees only the <ENTER> prompt."},
      {"a directory in the notice file's place", "c:\\", Sfdoors("FALSE"), false, true, false, true,
       "warning: NOEC.CLR in C:\\: cannot be read: " + dir_.path() +
           "/NOEC.CLR is a directory; the caller sees only the <ENTER> prompt."},
      {"all in place", "c:\\", Sfdoors("FALSE"), true, false, true, true, ""},
      {"error-correcting", "c:\\", Sfdoors("TRUE"), false, false, false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    unlink((dir_.path() + "/SFDOORS.DAT").c_str());
    unlink((dir_.path() + "/NOEC.CLR").c_str());
    rmdir((dir_.path() + "/NOEC.CLR").c_str());
    unsetenv("DOOR_DRIVE_Q");
    if (c.sfpath)
      setenv("SFPATH", c.sfpath, 1);
    else
      unsetenv("SFPATH");
    if (!c.sfdoors.empty()) dir_.Write("SFDOORS.DAT", c.sfdoors);
    if (c.noticeFile) dir_.Write("NOEC.CLR", "Notice\r\n");
    if (c.noticeFolder) mkdir((dir_.path() + "/NOEC.CLR").c_str(), 0755);
    crt::ClrScr();
    ASSERT_EQ(truncate(log_.c_str(), 0), 0);

    std::string sent = Check();
    EXPECT_EQ(sent.find("SFDOORS"), std::string::npos) << sent;
    EXPECT_EQ(sent.find("NOEC"), std::string::npos) << sent;
    std::string log = Log();
    if (c.logged.empty()) {
      EXPECT_EQ(log.find("warning"), std::string::npos) << log;
      EXPECT_EQ(RowTrimmed(23), "");
    } else {
      // The log writes a backslash as \x5C.
      std::string logged;
      for (char ch : c.logged) logged += ch == '\\' ? std::string("\\x5C") : std::string(1, ch);
      EXPECT_NE(log.find(": " + logged + "\n"), std::string::npos) << log;
      // On the local screen's last row above the bar, in the report's own colour, cut to 79.
      std::string note = "\xFE " + c.logged.substr(9);
      EXPECT_EQ(RowTrimmed(23), note.substr(0, 79));
      EXPECT_EQ(testing_support::AttrAt(1, 23), 0x0C);
    }
    EXPECT_EQ(sent.find("Notice") != std::string::npos, c.shown) << sent;
    if (c.prompt) {
      EXPECT_EQ(sent.substr(sent.size() - kPrompt.size()), kPrompt) << sent;
    } else {
      EXPECT_EQ(sent, "") << sent;
    }
  }
}

// The report leaves the local cursor and colour where the caller's picture has them.
TEST_F(NoticeReportTest, TheLocalCursorAndColourStayPut) {
  setenv("SFPATH", "c:\\", 1);
  dir_.Write("SFDOORS.DAT", Sfdoors("FALSE"));
  door.ansiGraphics = 0;
  crt::ClrScr();
  std::string sent = Check();
  EXPECT_EQ(sent, "<ENTER>");  // a plain caller: the prompt where the (missing) notice ended
  EXPECT_EQ(RowTrimmed(1), "<ENTER>");
  EXPECT_EQ(RowTrimmed(23).rfind("\xFE NOEC.BBS in C:\\: not found", 0), 0u) << RowTrimmed(23);
  EXPECT_EQ(testing_support::AttrAt(1, 1), 0x07);
}

}  // namespace

namespace {

// A notice longer than the screen scrolls the local window; the report comes after it, so it is
// still there while the prompt waits.
TEST_F(NoticeReportTest, TheReportStaysBelowALongNotice) {
  setenv("SFPATH", "c:\\", 1);
  dir_.Write("SFDOORS.DAT", Sfdoors("", 5));
  std::string notice;
  for (int i = 1; i <= 40; ++i) notice += "notice line " + std::to_string(i) + "\r\n";
  dir_.Write("NOEC.CLR", notice);
  dir_.Write("NOEC.BBS", notice);
  const std::string report = "\xFE SFDOORS.DAT C:\\SFDOORS.DAT has 5 lines and no line 21";
  for (bool ansi : {true, false}) {
    SCOPED_TRACE(ansi ? "ANSI caller" : "plain caller");
    door.ansiGraphics = ansi ? 1 : 0;
    crt::ClrScr();
    std::string sent = Check();
    EXPECT_NE(sent.find("notice line 40"), std::string::npos);
    // A plain caller's prompt stands on row 23 after the scroll: the report goes above it.
    int row = ansi ? 23 : 22;
    EXPECT_EQ(RowTrimmed(row).rfind(report, 0), 0u) << RowTrimmed(row);
    if (!ansi) {
      EXPECT_EQ(RowTrimmed(23), "<ENTER>");
    }
  }
}

}  // namespace
