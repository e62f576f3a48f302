#include "door/input/page_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "door/core/door_info.h"
#include "door/output/ansi_color.h"
#include "door/output/kit_texts.h"
#include "door/serial/com.h"
#include "platform/clock/clock.h"
#include "platform/console.h"
#include "platform/testing/door_run.h"
#include "platform/testing/screen_text.h"
#include "platform/testing/temp_dir.h"
#include "platform/testing/test_line.h"
#include "testing/caller_on_com1.h"
#include "testing/reset_all.h"
#include "testing/scripted_session.h"

namespace {

using testing_support::Keys;
using testing_support::RowTrimmed;
using testing_support::RunAsDoor;
using testing_support::SessionSent;
using testing_support::StartSession;

const std::string kPrompt = "<S>top, <N>onstop, <ENTER> to continue";

std::string Erase(std::size_t n = 38) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += "\b \b";
  return s;
}

std::string LineText(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "Line %02d", n);
  return text;
}

std::string NumberedLines(int n, const char* end = "\r\n") {
  std::string s;
  for (int i = 1; i <= n; ++i) s += LineText(i) + end;
  return s;
}

// What a caller without ANSI receives for lines from..to.
std::string Sent(int from, int to) {
  std::string s;
  for (int i = from; i <= to; ++i) s += LineText(i) + "\r\n";
  return s;
}

// A SAUCE record for a file, with comment lines before it when comments is not 0.
std::string Sauce(int comments) {
  std::string s;
  if (comments > 0) {
    s += "COMNT";
    for (int i = 0; i < comments; ++i) s += std::string(64, 'c');
  }
  std::string record(128, ' ');
  std::memcpy(record.data(), "SAUCE00", 7);
  std::memcpy(record.data() + 7, "Title of the art", 16);
  record[104] = static_cast<char>(comments);
  return s + record;
}

// A remote caller without ANSI graphics at 2400 bps; the files lie in a temporary folder.
class PageFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::ResetAll();
    crt::Window(1, 1, 80, 23);
    door.timeOn = {12, 0, 0};
    testing_support::CallerOnCom1(2400, false);
    clockwork::SetAutoAdvanceNs(100000);
  }
  void TearDown() override {
    SetKitTexts(quenlow::DoorTexts{});
    ComClose();
    testing_support::ResetAll();
  }
  Str255 File(const std::string& name, const std::string& bytes) {
    dir_.Write(name, bytes);
    return Str255(testing_support::DosFolder(dir_.path()) + name);
  }
  testing_support::DoorRun Page(const Str255& name,
                                std::vector<testing_support::SessionStep> steps = {}) {
    StartSession(std::move(steps), true);
    return RunAsDoor([&] { shown_ = DoorPageFile(name); });
  }

  testing_support::TempDir dir_;
  bool shown_ = false;
};

TEST_F(PageFileTest, APageAndItsPromptFitTheWindow) {
  struct Case {
    int lines;
    int enters;
    std::string sent;
  } cases[] = {
      {1, 0, Sent(1, 1)},
      {22, 0, Sent(1, 22)},  // no prompt when nothing follows
      {23, 1, Sent(1, 22) + kPrompt + Erase() + Sent(23, 23)},
      {50, 2, Sent(1, 22) + kPrompt + Erase() + Sent(23, 44) + kPrompt + Erase() + Sent(45, 50)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    std::vector<testing_support::SessionStep> steps(c.enters, Keys("\r"));
    auto run = Page(File("PAGES.TXT", NumberedLines(c.lines)), steps);
    EXPECT_TRUE(run.returned) << "exit " << run.exitCode;
    EXPECT_TRUE(shown_);
    EXPECT_TRUE(testing_support::SessionDone());
    EXPECT_EQ(SessionSent(), c.sent);
  }
}

TEST_F(PageFileTest, AtThePromptTheWholePageIsOnTheSysopsScreen) {
  auto run = Page(File("STOP.TXT", NumberedLines(30)), {Keys("s")});
  EXPECT_TRUE(run.returned);
  EXPECT_TRUE(shown_);
  EXPECT_EQ(RowTrimmed(1), LineText(1));  // nothing scrolled off
  EXPECT_EQ(RowTrimmed(22), LineText(22));
  EXPECT_EQ(RowTrimmed(23), kPrompt);
}

TEST_F(PageFileTest, PromptAnswers) {
  struct Case {
    const char* keys;
    std::string sent;
  } cases[] = {
      {"N", Sent(1, 22) + kPrompt + Erase() + Sent(23, 60)},
      {"n", Sent(1, 22) + kPrompt + Erase() + Sent(23, 60)},
      {"S", Sent(1, 22) + kPrompt},
      {"xq \x1b\b0y\rs", Sent(1, 22) + kPrompt + Erase() + Sent(23, 44) + kPrompt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    std::vector<testing_support::SessionStep> steps;
    for (const char* k = c.keys; *k; ++k) steps.push_back(Keys(std::string(1, *k)));
    auto run = Page(File("ANSWER.TXT", NumberedLines(60)), steps);
    EXPECT_TRUE(run.returned) << "exit " << run.exitCode;
    EXPECT_TRUE(testing_support::SessionDone());
    EXPECT_EQ(SessionSent(), c.sent);
  }
}

TEST_F(PageFileTest, LongLinesCountTheRowsTheyTake) {
  // 20 short lines, then one of 100 columns (two rows): 22 rows, so the next line prompts.
  std::string file = NumberedLines(20) + std::string(100, 'w') + "\r\nlast\r\n";
  auto run = Page(File("WIDE.TXT", file), {Keys("\r")});
  EXPECT_TRUE(run.returned);
  EXPECT_EQ(SessionSent(),
            Sent(1, 20) + std::string(100, 'w') + "\r\n" + kPrompt + Erase() + "last\r\n");
  // A line of exactly 80 columns takes two rows of the sysop's screen too.
  run = Page(File("EIGHTY.TXT", NumberedLines(20) + std::string(80, 'e') + "\r\nlast\r\n"),
             {Keys("\r")});
  EXPECT_EQ(SessionSent(),
            Sent(1, 20) + std::string(80, 'e') + "\r\n" + kPrompt + Erase() + "last\r\n");
  // Lines are not cut: a line of 600 bytes goes out whole.
  run = Page(File("LONG.TXT", std::string(600, 'x') + "\r\n"), {});
  EXPECT_EQ(SessionSent(), std::string(600, 'x') + "\r\n");
}

TEST_F(PageFileTest, SauceRecordsAndTheEndOfFileByteAreNotShown) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string sent;
  } cases[] = {
      {"sauce after 1Ah", "art\r\n\x1a" + Sauce(0), "art\r\n"},
      {"sauce without 1Ah", "art\r\n" + Sauce(0), "art\r\n"},
      {"comments after 1Ah", "art\r\n\x1a" + Sauce(2), "art\r\n"},
      {"comments without 1Ah", "art\r\n" + Sauce(3), "art\r\n"},
      {"comment count without a block", "art\r\n" + Sauce(0).replace(104, 1, "\x02"), "art\r\n"},
      {"no line end before sauce", "art" + Sauce(1), "art\r\n"},
      {"only a sauce record", Sauce(0), ""},
      {"1Ah ends the text",
       "a\r\n\x1a"
       "b\r\n",
       "a\r\n"},
      {"sauce-like text in the middle stays", "SAUCE00 is a word\r\nend\r\n",
       "SAUCE00 is a word\r\nend\r\n"},
      {"empty file", "", ""},
      {"LF line ends", "a\nb\n", "a\r\nb\r\n"},
      {"last line without line end", "a\r\nb", "a\r\nb\r\n"},
      {"lone CR is text", "a\rb\r\n", "a\rb\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto run = Page(File("ART.ANS", c.bytes));
    EXPECT_TRUE(run.returned);
    EXPECT_TRUE(shown_);
    EXPECT_EQ(SessionSent(), c.sent);
  }
}

TEST_F(PageFileTest, AnsiArtGoesToAnAnsiCallerAsItIsAndToAPlainOneWithoutSequences) {
  std::string art = "\x1b[1;33mSun\x1b[0m \x1b[5Cx\r\n";
  door.ansiGraphics = 1;
  auto run = Page(File("SUN.ANS", art));
  EXPECT_TRUE(run.returned);
  std::string grey = AnsiColor(7).str();
  EXPECT_EQ(SessionSent(), "\x1b[1;33mSun\x1b[0m \x1b[5Cx" + grey + "\r\n" + grey);
  EXPECT_EQ(testing_support::AttrAt(1, 1), 0x0E);  // drawn on the sysop's screen
  EXPECT_EQ(testing_support::CharAt(10, 1), 'x');

  door.ansiGraphics = 0;
  run = Page(File("SUN.ANS", art));
  EXPECT_EQ(SessionSent(), "Sun x\r\n");
}

TEST_F(PageFileTest, TheDoorsPromptIsShownAndErased) {
  SetKitTexts({.pagePrompt = "-- mehr --"});
  auto run = Page(File("DE.TXT", NumberedLines(23)), {Keys("\r")});
  EXPECT_TRUE(run.returned);
  EXPECT_EQ(SessionSent(), Sent(1, 22) + "-- mehr --" + Erase(10) + Sent(23, 23));
}

TEST_F(PageFileTest, MissingFileShowsNothingAndSaysSo) {
  auto run = Page(Str255(testing_support::DosFolder(dir_.path()) + "NOWHERE.TXT"));
  EXPECT_TRUE(run.returned);
  EXPECT_FALSE(shown_);
  run = Page(Str255(dir_.path()));  // a folder
  EXPECT_FALSE(shown_);
  EXPECT_EQ(SessionSent(), "");
}

TEST_F(PageFileTest, AHangUpStopsTheFile) {
  auto run = Page(File("GONE.TXT", NumberedLines(60)), {testing_support::CarrierOff()});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_FALSE(run.returned);  // the prompt's wait ends the call
  std::string sent = SessionSent();
  EXPECT_EQ(sent.find(LineText(23)), std::string::npos);
}

}  // namespace
