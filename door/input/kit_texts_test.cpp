// The texts the kit shows a caller, as a door program replaces them.
#include "door/output/kit_texts.h"

#include <gtest/gtest.h>

#include <string>

#include "door/core/door_info.h"
#include "door/input/chat.h"
#include "door/input/dos_shell.h"
#include "door/input/get_key.h"
#include "door/serial/com.h"
#include "platform/clock/clock.h"
#include "platform/console.h"
#include "platform/testing/door_run.h"
#include "platform/testing/test_line.h"
#include "testing/caller_on_com1.h"
#include "testing/reset_all.h"

namespace {

using namespace testing_support;

class KitTextsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetAll();
    crt::Window(1, 1, 80, 23);
    door.timeOn = TimeOn{12, 0, 0};
    testing_support::CallerOnCom1();
  }
  void TearDown() override {
    SetKitTexts(quenlow::DoorTexts{});
    ComClose();
    ResetAll();
  }
};

TEST_F(KitTextsTest, TheKitsOwnAreTodaysTexts) {
  const KitTexts& t = Texts();
  EXPECT_EQ(t.timeUp, kTimeExpired);
  EXPECT_EQ(t.inactivity, kKeyboardTimeExpired);
  EXPECT_EQ(t.sysopShell, "Your sysop has dropped to DOS.....");
  EXPECT_EQ(t.chatTitle, " Chat Mode ");
  EXPECT_EQ(t.chatEntered, "Chat mode entered..........");
  EXPECT_EQ(t.chatEnded, "Chat mode ended..........");
  EXPECT_EQ(t.pagePrompt, "<S>top, <N>onstop, <ENTER> to continue");
}

TEST_F(KitTextsTest, NullOrEmptyKeepsTheKitsOwnAndLongOnesAreCut) {
  std::string longTitle(100, 't');
  std::string longText(300, 'x');
  SetKitTexts({.timeUp = nullptr,
               .inactivity = "",
               .chatTitle = longTitle.c_str(),
               .chatEnded = longText.c_str()});
  EXPECT_EQ(Texts().timeUp, kTimeExpired);
  EXPECT_EQ(Texts().inactivity, kKeyboardTimeExpired);
  EXPECT_EQ(Texts().chatTitle, std::string(78, 't'));
  EXPECT_EQ(Texts().chatEnded, std::string(255, 'x'));
}

TEST_F(KitTextsTest, WatchdogsEndTheCallWithTheDoorsTexts) {
  struct Case {
    const char* name;
    std::int16_t minutesLeft;
    const char* shown;
  } cases[] = {
      {"time up", 1, "Deine Zeit ist um!"},
      {"inactivity", 30, "Zu lange keine Taste!"},
  };
  for (const Case& c : cases) {
    SetUp();
    SetKitTexts({.timeUp = "Deine Zeit ist um!", .inactivity = "Zu lange keine Taste!"});
    door.minutesLeft = c.minutesLeft;
    clockwork::SetAutoAdvanceNs(2000000);
    DoorRun run = RunAsDoor([] { GetKey(); });
    EXPECT_EQ(run.exitCode, 0) << c.name;
    EXPECT_NE(TestLineTakeSent().find(c.shown), std::string::npos) << c.name;
    TearDown();
  }
}

TEST_F(KitTextsTest, ChatShowsTheDoorsTitleInTheMiddleOfTheFrame) {
  SetKitTexts({.chatTitle = " Plaudern "});
  crt::PushKey(27);  // the sysop leaves at once
  ChatMode();
  std::string sent = TestLineTakeSent();
  // "[ Plaudern ]" from column 33: (77 - 10) / 2.
  EXPECT_NE(sent.find("\x1b[11;33H["), std::string::npos);
  EXPECT_NE(sent.find(" Plaudern "), std::string::npos);
  EXPECT_EQ(sent.find("Chat Mode"), std::string::npos);
}

TEST_F(KitTextsTest, LineChatShowsTheDoorsBanners) {
  SetKitTexts({.chatEntered = "Chat beginnt", .chatEnded = "Chat endet"});
  door.ansiGraphics = 0;
  clockwork::SetAutoAdvanceNs(2000000);  // the terminal's answer to the ANSI request never comes
  crt::PushKey(27);
  ChatMode();
  std::string sent = TestLineTakeSent();
  EXPECT_NE(sent.find("\r\nChat beginnt\r\n"), std::string::npos);
  EXPECT_NE(sent.find("\r\nChat endet\r\n"), std::string::npos);
}

}  // namespace
