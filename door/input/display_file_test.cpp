#include "door/input/display_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "door/core/door_info.h"
#include "door/output/ansi_color.h"
#include "door/serial/com.h"
#include "platform/clock/clock.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/testing/door_run.h"
#include "platform/testing/screen_text.h"
#include "platform/testing/temp_dir.h"
#include "platform/testing/test_line.h"
#include "testing/caller_on_com1.h"
#include "testing/reset_all.h"
#include "testing/scripted_session.h"

namespace {

using testing_support::AtIdle;
using testing_support::Keys;
using testing_support::RowTrimmed;
using testing_support::RunAsDoor;
using testing_support::SessionSent;
using testing_support::StartSession;

const std::string kPrompt = "<S>top, <N>onstop, <ENTER> to continue";

std::string Erase() {
  std::string s;
  for (int i = 0; i < 38; ++i) s += "\b \b";
  return s;
}

std::string LineText(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "Line %02d", n);
  return text;
}

// A DOS text file of n numbered lines, each ended by CR LF.
std::string NumberedLines(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += LineText(i) + "\r\n";
  return s;
}

// What a caller without ANSI receives for lines from..to.
std::string Sent(int from, int to) {
  std::string s;
  for (int i = from; i <= to; ++i) s += LineText(i) + "\r\n";
  return s;
}

// A remote caller without ANSI graphics at 2400 bps; the files lie in a temporary folder.
class DisplayFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::ResetAll();
    crt::Window(1, 1, 80, 23);
    door.timeOn = {12, 0, 0};  // the door started when the manual clock did
    testing_support::CallerOnCom1(2400, false);
    clockwork::SetAutoAdvanceNs(100000);
  }
  void TearDown() override {
    ComClose();
    testing_support::ResetAll();
  }
  Str255 File(const std::string& name, const std::string& bytes) {
    dir_.Write(name, bytes);
    return Str255(testing_support::DosFolder(dir_.path()) + name);
  }
  // Shows the file inside a door run, with the keys typed one step at a time as the door waits.
  testing_support::DoorRun Show(const Str255& name, bool pause,
                                std::vector<testing_support::SessionStep> steps = {}) {
    StartSession(std::move(steps), true);
    return RunAsDoor([&] { DisplayFile(name, pause); });
  }

  testing_support::TempDir dir_;
};

TEST_F(DisplayFileTest, PagePromptsFallDueEvery24Lines) {
  struct Case {
    int lines;
    int enters;  // prompts answered with Enter
    std::string sent;
  } cases[] = {
      {1, 0, Sent(1, 1)},
      {23, 0, Sent(1, 23)},
      {24, 1, Sent(1, 24) + kPrompt + Erase()},  // due on the last line: still shown
      {25, 1, Sent(1, 24) + kPrompt + Erase() + Sent(25, 25)},
      {50, 2, Sent(1, 24) + kPrompt + Erase() + Sent(25, 48) + kPrompt + Erase() + Sent(49, 50)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    std::vector<testing_support::SessionStep> steps(c.enters, Keys("\r"));
    auto run = Show(File("PAGES.TXT", NumberedLines(c.lines)), true, steps);
    EXPECT_TRUE(run.returned) << "exit " << run.exitCode;
    EXPECT_TRUE(testing_support::SessionDone());
    EXPECT_EQ(SessionSent(), c.sent);
  }
}

TEST_F(DisplayFileTest, PromptAnswers) {
  struct Case {
    const char* keys;
    std::string sent;
  } cases[] = {
      {"N", Sent(1, 24) + kPrompt + Erase() + Sent(25, 60)},  // no further prompt at 48
      {"n", Sent(1, 24) + kPrompt + Erase() + Sent(25, 60)},
      {"S", Sent(1, 24) + kPrompt},  // stops; the prompt is left standing
      {"s", Sent(1, 24) + kPrompt},
      // Other keys are swallowed without an echo; only Enter goes on to the next page.
      {"xq \x1b\b0y\r", Sent(1, 24) + kPrompt + Erase() + Sent(25, 48) + kPrompt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    std::vector<testing_support::SessionStep> steps;
    for (const char* k = c.keys; *k; ++k) steps.push_back(Keys(std::string(1, *k)));
    if (std::string(c.keys).back() == '\r') steps.push_back(Keys("s"));  // stop at the next one
    auto run = Show(File("ANSWER.TXT", NumberedLines(60)), true, steps);
    EXPECT_TRUE(run.returned) << "exit " << run.exitCode;
    EXPECT_TRUE(testing_support::SessionDone()) << testing_support::Session().next;
    EXPECT_EQ(SessionSent(), c.sent);
  }
}

TEST_F(DisplayFileTest, LinesShownBeforeStopStayOnTheLocalScreen) {
  auto run = Show(File("STOP.TXT", NumberedLines(30)), true, {Keys("s")});
  EXPECT_TRUE(run.returned);
  // 24 lines and the prompt row scrolled the 23-row window by two.
  EXPECT_EQ(RowTrimmed(1), LineText(3));
  EXPECT_EQ(RowTrimmed(22), LineText(24));
  EXPECT_EQ(RowTrimmed(23), kPrompt);
}

TEST_F(DisplayFileTest, WithoutPauseEveryLineGoesOutUnbroken) {
  auto run = Show(File("LONG.TXT", NumberedLines(99)), false);
  EXPECT_TRUE(run.returned);
  EXPECT_EQ(SessionSent(), Sent(1, 99));
}

TEST_F(DisplayFileTest, FilesAtTheEdgesOfTheTextRules) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string sent;
  } cases[] = {
      {"empty file: one empty line", "", "\r\n"},
      {"last line without line end", "a\r\nb", "a\r\nb\r\n"},
      {"last line end ends the file", "a\r\n", "a\r\n"},
      {"empty lines kept", "\r\n\r\nz\r\n", "\r\n\r\nz\r\n"},
      {"1Ah ends the file",
       "a\r\n\x1a"
       "b\r\n",
       "a\r\n"},
      {"lone LF after a CR line end is text", "a\r\nb\nc\r\n", "a\r\nb\nc\r\n"},
      {"a first bare LF makes LFs line ends", "a\nb\r\nc", "a\r\nb\r\nc\r\n"},
      {"long line cut at 255", std::string(300, 'x') + "\r\ny\r\n",
       std::string(255, 'x') + "\r\ny\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto run = Show(File("EDGE.TXT", c.bytes), true);
    EXPECT_TRUE(run.returned);
    EXPECT_EQ(SessionSent(), c.sent);
  }
}

TEST_F(DisplayFileTest, MissingFileShowsNothingAndLeavesNoError) {
  auto run = Show(Str255(""), true);
  EXPECT_TRUE(run.returned);
  Str255 missing(testing_support::DosFolder(dir_.path()) + "NOWHERE.TXT");
  run = Show(missing, true);
  EXPECT_TRUE(run.returned);
  run = Show(Str255("Q:\\NO\\SUCH\\DIR\\FILE.TXT"), true);
  EXPECT_TRUE(run.returned);
  EXPECT_EQ(SessionSent(), "");
  EXPECT_EQ(dos::PendingIoError(), 0);
  EXPECT_EQ(crt::WhereX(), 1);
  EXPECT_EQ(crt::WhereY(), 1);
}

TEST_F(DisplayFileTest, FileNameIsTakenAsItIsWithoutCase) {
  Str255 name(testing_support::DosFolder(dir_.path()) + "notice.bbs");
  File("NOTICE.BBS", "hello\r\n");
  auto run = Show(name, false);
  EXPECT_TRUE(run.returned);
  EXPECT_EQ(SessionSent(), "hello\r\n");
}

TEST_F(DisplayFileTest, ReadErrorAfterTheOpenIsARunTimeError) {
  // Reading the process's own memory at offset 0 fails with an I/O error, though the file opens.
  struct stat st;
  if (stat("/proc/self/mem", &st) != 0) GTEST_SKIP() << "no /proc/self/mem here";
  auto run = Show(Str255("C:\\proc\\self\\mem"), false);
  EXPECT_FALSE(run.returned);
  EXPECT_EQ(run.exitCode, dos::kDiskReadError);
  EXPECT_EQ(dos::LastRunError(), dos::kDiskReadError);
  EXPECT_EQ(run.exitHookRuns, 1);
  EXPECT_EQ(SessionSent(), "");  // nothing of a failed read is shown
}

// ---- With ANSI graphics ----------------------------------------------------------------------

std::uint8_t promptAttr = 0;
std::string promptRow;

void LookAtPrompt() {
  promptRow = RowTrimmed(23);
  promptAttr = testing_support::AttrAt(1, 23);
}

TEST_F(DisplayFileTest, PromptInBrightWhiteThenTheFilesColourGoesOn) {
  door.ansiGraphics = 1;
  // The file sets its own colour (light red on blue) on its first line.
  std::string file = "\x1b[0;1;31;44mRed\r\n" + NumberedLines(23);
  promptRow.clear();
  auto run = Show(File("COLOUR.CLR", file), true, {AtIdle(LookAtPrompt, kPrompt), Keys("\r")});
  EXPECT_TRUE(run.returned);
  EXPECT_EQ(promptRow, kPrompt);
  EXPECT_EQ(promptAttr, 0x0F);

  const std::string grey = AnsiColor(0x07).str();
  const std::string red = AnsiColor(0x1C).str();
  std::string sent = SessionSent();
  std::string expectedTail =
      LineText(23) + grey + "\r\n" + red + AnsiColor(0x0F).str() + kPrompt + red + Erase();
  ASSERT_GE(sent.size(), expectedTail.size());
  EXPECT_EQ(sent.substr(sent.size() - expectedTail.size()), expectedTail);
  EXPECT_EQ(crt::TextAttr(), 0x1C);  // the file's colour is in force after the prompt
  EXPECT_EQ(crt::WhereX(), 1);       // the prompt is gone and the cursor at its row's start
  EXPECT_EQ(RowTrimmed(23), "");
}

TEST_F(DisplayFileTest, EmptyFileWithAnsiStillGetsTheLineEndColours) {
  door.ansiGraphics = 1;
  crt::SetTextAttr(0x0E);
  auto run = Show(File("EMPTY.CLR", ""), false);
  EXPECT_TRUE(run.returned);
  EXPECT_EQ(SessionSent(), AnsiColor(0x07).str() + "\r\n" + AnsiColor(0x0E).str());
}

TEST_F(DisplayFileTest, WithoutAnsiThePromptKeepsTheCurrentColourAndIsErased) {
  crt::SetTextAttr(0x0E);
  promptRow.clear();
  auto run =
      Show(File("PLAIN.BBS", NumberedLines(24)), true, {AtIdle(LookAtPrompt, kPrompt), Keys("\r")});
  EXPECT_TRUE(run.returned);
  EXPECT_EQ(promptRow, kPrompt);
  EXPECT_EQ(promptAttr, 0x0E);
  EXPECT_EQ(SessionSent(), Sent(1, 24) + kPrompt + Erase());
  EXPECT_EQ(RowTrimmed(23), "");
  EXPECT_EQ(crt::WhereX(), 1);
}

// ---- The watchdogs of the prompt's key wait --------------------------------------------------

TEST_F(DisplayFileTest, CarrierLostAtThePromptEndsTheCallAtOnce) {
  // The prompt's wait sees the drop on its next idle pass; the rest of the file is abandoned.
  auto run =
      Show(File("LOST.TXT", NumberedLines(60)), true, {testing_support::CarrierOff(), Keys("\r")});
  EXPECT_FALSE(run.returned);
  EXPECT_EQ(run.exitCode, 0);
  std::string sent = SessionSent();
  EXPECT_EQ(sent.find(LineText(49)), std::string::npos);
  EXPECT_NE(sent.find("Loss of Carrier Detected!  Returning to BBS!"), std::string::npos);
}

TEST_F(DisplayFileTest, AfterAHangUpTheRestOfTheFileIsNotWorkedThrough) {
  testing_support::TestLineSetCarrier(false);
  auto run = Show(File("GONE.TXT", NumberedLines(99)), false);
  EXPECT_TRUE(run.returned);  // the next wait of the door ends the call
  EXPECT_EQ(RowTrimmed(1), LineText(1));
  EXPECT_EQ(RowTrimmed(2), "");
}

TEST_F(DisplayFileTest, ALocalLogonShowsTheWholeFileWhateverTheCarrier) {
  door.baudRate = 0;
  testing_support::TestLineSetCarrier(false);
  auto run = Show(File("LOCAL.TXT", NumberedLines(5)), false);
  EXPECT_TRUE(run.returned);
  EXPECT_EQ(RowTrimmed(5), LineText(5));
}

}  // namespace
