#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/clock/clock.h"
#include "platform/dos.h"
#include "platform/testing/temp_dir.h"

namespace {

std::string hooksRan;

void HookA() {
  hooksRan += "A";
}
void HookB() {
  hooksRan += "B";
  dos::SetExitProc(HookA);  // a hook may install the one it replaced: the chain goes on
}
void HookThatHalts() {
  hooksRan += "H";
  dos::Halt(7);
}

class DosProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dos::ResetDosForTest();
    hooksRan.clear();
    dos::CaptureStdOutput(&console);
  }
  void TearDown() override { dos::ResetDosForTest(); }
  std::string console;
};

TEST_F(DosProgramTest, TheExitHookRunsOnceOnANormalEnd) {
  int code = dos::RunDosProgram([] { dos::SetExitProc(HookA); });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(hooksRan, "A");
  EXPECT_EQ(dos::GetExitProc(), nullptr);
}

TEST_F(DosProgramTest, AHaltEndsTheBodyAndRunsTheHookChain) {
  bool after = false;
  int code = dos::RunDosProgram([&] {
    dos::SetExitProc(HookB);
    dos::Halt(3);
    after = true;
  });
  EXPECT_EQ(code, 3);
  EXPECT_FALSE(after);
  EXPECT_EQ(hooksRan, "BA");
  EXPECT_EQ(dos::LastRunError(), 0);
}

TEST_F(DosProgramTest, ARunTimeErrorIsReportedAfterTheHooksWithItsNumber) {
  int code = dos::RunDosProgram([] {
    dos::SetExitProc(HookA);
    dos::TextFile f;
    dos::TextReadLine(f);  // not open
    dos::CheckIo();
  });
  EXPECT_EQ(code, dos::kFileNotOpen);
  EXPECT_EQ(dos::LastRunError(), dos::kFileNotOpen);
  EXPECT_EQ(hooksRan, "A");
  EXPECT_NE(console.find("Runtime error 103"), std::string::npos) << console;
  EXPECT_EQ(console.substr(console.size() - 2), "\r\n");
}

TEST_F(DosProgramTest, AHookThatHaltsEndsOnlyItself) {
  int code = dos::RunDosProgram([] { dos::SetExitProc(HookThatHalts); });
  EXPECT_EQ(code, 7);
  EXPECT_EQ(hooksRan, "H");
}

TEST_F(DosProgramTest, FinalWorkRunsAfterTheHooks) {
  static std::string order;
  order.clear();
  dos::AddFinalWork([] { order += "F"; });
  dos::RunDosProgram([] { dos::SetExitProc([] { order += "H"; }); });
  EXPECT_EQ(order, "HF");
}

TEST_F(DosProgramTest, TheCommandLineIsSplitOnBlanks) {
  const char* argv[] = {"quenlow", "door.cfg   /l", "", "\textra"};
  dos::SetCommandLine(4, argv);
  ASSERT_EQ(dos::ParamCount(), 3);
  EXPECT_EQ(dos::ParamStr(1), "door.cfg");
  EXPECT_EQ(dos::ParamStr(2), "/l");
  EXPECT_EQ(dos::ParamStr(3), "extra");
  EXPECT_EQ(dos::ParamStr(4), "");
  dos::SetCommandLine("quenlow", "");
  EXPECT_EQ(dos::ParamCount(), 0);
}

TEST_F(DosProgramTest, EnvironmentLookup) {
  setenv("QUENLOW_TEST_VAR", "c:\\sf", 1);
  EXPECT_EQ(dos::GetEnv("QUENLOW_TEST_VAR"), "c:\\sf");
  unsetenv("QUENLOW_TEST_VAR");
  EXPECT_TRUE(dos::GetEnv("QUENLOW_TEST_VAR").empty());
}

TEST_F(DosProgramTest, TestInputFeedsLinesThenEnds) {
  dos::SetStdInputForTest("\rJohn Smith\r");
  Str255 line;
  EXPECT_TRUE(dos::StdReadLine(line));
  EXPECT_TRUE(line.empty());
  EXPECT_TRUE(dos::StdReadLine(line));
  EXPECT_EQ(line, "John Smith");
  EXPECT_FALSE(dos::StdReadLine(line));
}

TEST_F(DosProgramTest, TimeOfDayComesFromTheClock) {
  clockwork::UseManualClock(23, 59, 58, 50);
  dos::TimeOfDay t = dos::GetTime();
  EXPECT_EQ(t.hour, 23);
  EXPECT_EQ(t.minute, 59);
  EXPECT_EQ(t.second, 58);
  EXPECT_EQ(t.hundredths, 50);
  clockwork::AdvanceMs(2000);
  t = dos::GetTime();
  EXPECT_EQ(t.hour, 0);
  EXPECT_EQ(t.minute, 0);
  EXPECT_EQ(t.second, 0);
  clockwork::UseRealClock();
}

TEST_F(DosProgramTest, CurrentDirectoryRoundTrips) {
  testing_support::TempDir dir;
  dir.MakeDir("Work");
  char buf[4096];
  std::string old = getcwd(buf, sizeof buf);
  setenv("DOOR_DRIVE_E", dir.path().c_str(), 1);
  ASSERT_EQ(chdir((dir.path() + "/Work").c_str()), 0);
  EXPECT_EQ(dos::GetCurrentDrive(), 4);
  Str255 here = dos::GetCurrentDir();
  EXPECT_EQ(here, "E:\\Work");
  ASSERT_EQ(chdir("/"), 0);
  dos::ChangeDir(here);
  EXPECT_EQ(dos::IoResult(), 0);
  EXPECT_EQ(std::string(getcwd(buf, sizeof buf)), dir.path() + "/Work");
  dos::ChangeDir("E:\\GONE");
  EXPECT_EQ(dos::IoResult(), dos::kPathNotFound);
  ASSERT_EQ(chdir(old.c_str()), 0);
  unsetenv("DOOR_DRIVE_E");
}

}  // namespace
