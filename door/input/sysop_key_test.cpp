#include "door/input/sysop_key.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "door/core/door_info.h"
#include "door/output/door_output.h"
#include "door/output/repaint.h"
#include "door/serial/com.h"
#include "platform/console.h"
#include "platform/pc/screen.h"
#include "platform/testing/door_run.h"
#include "platform/testing/screen_text.h"
#include "platform/testing/temp_dir.h"
#include "platform/testing/test_line.h"
#include "testing/caller_on_com1.h"
#include "testing/reset_all.h"

namespace {

using namespace testing_support;

class SysopKeyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetAll();
    crt::Window(1, 1, 80, 23);
    door.timeOn = TimeOn{12, 0, 0};
    CallerOnCom1(9600);
    unsetenv("COMSPEC");
  }
  void TearDown() override {
    unsetenv("COMSPEC");
    ResetAll();
  }
};

TEST_F(SysopKeyTest, OrdinaryKeysPassAndExtendedKeysGiveZero) {
  crt::PushKey('a');
  EXPECT_EQ(SysopKey(), 'a');
  crt::PushKey(13);
  EXPECT_EQ(SysopKey(), 13);
  for (std::uint8_t scan : {0x42, 0x48, 0x49, 0x3B, 0x4F}) {  // F8, Up, PgUp, F1, End
    crt::PushExtendedKey(scan);
    EXPECT_EQ(SysopKey(), 0) << int(scan);
  }
  EXPECT_EQ(door.minutesLeft, 60);
  EXPECT_EQ(door.statusHelp, 0);
  EXPECT_EQ(TestLineTakeSent(), "");
}

TEST_F(SysopKeyTest, TimeKeysChangeTheAllowanceWithoutLimitAndRedrawTheBar) {
  crt::PushExtendedKey(0x41);  // F7
  EXPECT_EQ(SysopKey(), 0);
  EXPECT_EQ(door.minutesLeft, 65);
  EXPECT_EQ(RowText(25, 66, 79), "Time Left : 65");
  for (int i = 0; i < 15; ++i) {
    crt::PushExtendedKey(0x40);  // F6
    SysopKey();
  }
  EXPECT_EQ(door.minutesLeft, -10);
  EXPECT_EQ(RowText(25, 66, 79), "Time Left :-10");
  door.minutesLeft = -32768;
  crt::PushExtendedKey(0x40);
  SysopKey();
  EXPECT_EQ(door.minutesLeft, 32763);  // a plain 16-bit value
}

TEST_F(SysopKeyTest, HomeSwitchesTheStatusBarLayout) {
  crt::PushExtendedKey(0x47);
  SysopKey();
  EXPECT_EQ(door.statusHelp, 1);
  EXPECT_EQ(RowText(24, 2, 20), "[F6] Take 5 Minutes");
  crt::PushExtendedKey(0x47);
  SysopKey();
  EXPECT_EQ(door.statusHelp, 0);
  EXPECT_EQ(RowText(25, 33, 47), "[HOME] For Help");
  EXPECT_EQ(RowText(24, 2, 20).find("[F6]"), std::string::npos);  // cleared first
}

TEST_F(SysopKeyTest, F9EndsTheDoorWithoutAWord) {
  crt::PushExtendedKey(0x43);
  DoorRun run = RunAsDoor([] { SysopKey(); });
  EXPECT_FALSE(run.returned);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.exitHookRuns, 1);
  EXPECT_EQ(TestLineTakeSent(), "");
}

TEST_F(SysopKeyTest, F10DuringChatDoesNothing) {
  door.inChat = 1;
  crt::PushExtendedKey(0x44);
  EXPECT_EQ(SysopKey(), 0);
  EXPECT_EQ(TestLineTakeSent(), "");
}

TEST_F(SysopKeyTest, RepaintSendsRowsOneTo23InTheirPlacesWithAColourForEachChange) {
  ScreenImage image{};
  for (int i = 0; i < 2000; ++i) {
    image.bytes[i * 2] = 'a' + (i % 26);
    image.bytes[i * 2 + 1] = 0x07;
  }
  // Row 2 starts in yellow on blue; row 23's last two cells and the status rows are never sent.
  image.bytes[160 + 1] = 0x1E;
  RepaintScreen(image);
  std::string sent = TestLineTakeSent();
  std::string expected;
  int attr = 0;
  for (int row = 1; row <= 23; ++row) {
    expected += "\x1b[" + std::to_string(row) + ";1H";  // each row in its place, at any width
    for (int col = 1; col <= (row == 23 ? 78 : 80); ++col) {
      int at = (row - 1) * 160 + (col - 1) * 2;
      if (image.bytes[at + 1] != attr) {
        attr = image.bytes[at + 1];
        expected += attr == 0x07 ? "\x1b[0;37;40m" : "\x1b[0;1;33;44m";
      }
      expected += static_cast<char>(image.bytes[at]);
    }
  }
  EXPECT_EQ(sent, expected);
  // 1838 cells, three colour sequences and 23 positions.
  EXPECT_EQ(sent.size(), 1838u + 10 + 12 + 10 + 9 * 6 + 14 * 7);

  door.ansiGraphics = 0;
  RepaintScreen(image);
  EXPECT_EQ(TestLineTakeSent().size(), 1838u + 22 * 2);  // characters only, CR LF between rows
}

TEST_F(SysopKeyTest, TheShellTellsTheCallerAndPutsBothScreensBack) {
  TempDir dir;
  char buf[4096];
  std::string before = getcwd(buf, sizeof buf);
  std::string marker = dir.path() + "/shell-ran";
  std::string script = dir.Write("shell.sh", "#!/bin/sh\ntouch '" + marker + "'\ncd /\n");
  chmod(script.c_str(), 0755);
  setenv("COMSPEC", script.c_str(), 1);  // a Linux path maps through drive C

  DoorColor(14, 1);
  DoorWrite("Before the shell");
  DoorGotoXY(5, 3);
  TestLineTakeSent();
  crt::PushExtendedKey(0x20);
  EXPECT_EQ(SysopKey(), 0);

  EXPECT_EQ(access(marker.c_str(), F_OK), 0) << "the command interpreter ran";
  EXPECT_EQ(std::string(getcwd(buf, sizeof buf)), before) << "the directory is restored";
  std::string sent = TestLineTakeSent();
  EXPECT_NE(sent.find("Your sysop has dropped to DOS....."), std::string::npos);
  EXPECT_NE(sent.find("\x1b[2J\x1b[H"), std::string::npos);  // the clear homes the cursor
  EXPECT_NE(sent.find("Before the shell"), std::string::npos);
  EXPECT_EQ(sent.substr(sent.size() - 6), "\x1b[3;5H") << "cursor back in its place";
  EXPECT_EQ(RowText(1, 1, 16), "Before the shell");
  EXPECT_EQ(AttrAt(1, 1), 0x1E);
  EXPECT_EQ(crt::WhereX(), 5);
  EXPECT_EQ(crt::WhereY(), 3);
  unsetenv("COMSPEC");
}

}  // namespace
