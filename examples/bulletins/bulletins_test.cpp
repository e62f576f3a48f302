// The bulletin reader's tests, on the door kit's test kit alone: a scripted caller on COM1, the
// manual clock, the sysop's screen. Each test runs in a folder of its own (the bulletins are the
// door's working directory).
#include "bulletins.h"

#include <gtest/gtest.h>
#include <quenlow/testing.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kit = quenlow::testing;
namespace fs = std::filesystem;

namespace {

constexpr const char* kHelp = "Arrows move, Enter reads, Q leaves.";
constexpr const char* kBack = "Press any key for the menu.";
constexpr const char* kPagePrompt = "<S>top, <N>onstop, <ENTER> to continue";
constexpr const char* kDown = "\x1b[B";
constexpr const char* kUp = "\x1b[A";

class BulletinsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/bulletins-test-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
    previous_ = fs::current_path();
    fs::current_path(dir_);
    kit::ResetDoor();
  }
  void TearDown() override {
    fs::current_path(previous_);
    fs::remove_all(dir_);
  }

  static void Write(const std::string& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
  }
  // A file whose SAUCE record (after its 1Ah) names title.
  static void WriteWithSauce(const std::string& file, const std::string& text,
                             const std::string& title) {
    std::string record = "SAUCE00" + title;
    record.resize(128, ' ');
    Write(file, text + "\x1a" + record);
  }
  // The three bulletins most tests read: sorted, the first two by their file names.
  static void ThreeBulletins() {
    Write("events.asc", "Events: a party on Friday.\r\n");
    Write("NEWS.ANS", "\x1b[1;33mNews: a new door!\x1b[0m\r\n");
    WriteWithSauce("rules.Ans", "Rules: be kind.\r\n", "The Rules");
    Write("notes.txt", "not a bulletin\r\n");
    fs::create_directory("folder.ans");
  }

  fs::path dir_;
  fs::path previous_;
};

// What the caller was sent, its ANSI sequences left out.
std::string Plain(const std::string& sent) {
  std::string text;
  for (std::size_t i = 0; i < sent.size(); ++i) {
    if (sent[i] != '\x1b') {
      text.push_back(sent[i]);
      continue;
    }
    if (i + 1 < sent.size() && sent[i + 1] == '[') i += 2;
    while (i < sent.size() && !(sent[i] >= 0x40 && sent[i] <= 0x7E)) ++i;
  }
  return text;
}

// A lone Esc is told from a key's sequence by 100 ms of quiet: on the manual clock they pass here.
void EscQuietPasses() {
  kit::AdvanceMs(100);
}

// The bar's row on the sysop's screen: the menu's rows are 5 on, the bar in white on blue.
int BarRow() {
  for (int row = 5; row <= 23; ++row)
    if (kit::AttrAt(3, row) == 0x1F) return row;
  return 0;
}

TEST_F(BulletinsTest, TheMenuListsTheBulletinsByNameAndQLeaves) {
  ThreeBulletins();
  kit::StartCaller({.minutesLeft = 45});
  kit::ScriptedRun run = kit::RunScripted(BulletinReader, {kit::CallerSends("q", kHelp)});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(run.returned);
  EXPECT_EQ(kit::ScreenRow(1), " Bulletins");
  EXPECT_EQ(kit::ScreenRow(3), "Arrows move, Enter reads, Q leaves. 45 minutes left.");
  EXPECT_EQ(kit::ScreenRow(5), "  events.asc");
  EXPECT_EQ(kit::ScreenRow(6), "  NEWS.ANS");
  EXPECT_EQ(kit::ScreenRow(7), "  The Rules");
  EXPECT_EQ(kit::ScreenRow(8), "");
  EXPECT_EQ(BarRow(), 5);
}

TEST_F(BulletinsTest, ArrowsMoveTheBarAndEnterReadsTheBulletinThenTheMenuAgain) {
  ThreeBulletins();
  kit::StartCaller();
  kit::ScriptedRun run = kit::RunScripted(
      BulletinReader,
      {kit::CallerSends(kDown, kHelp), kit::CallerSends(kDown), kit::CallerSends(kUp),
       kit::AtIdle([] { EXPECT_EQ(BarRow(), 6); }), kit::CallerSends("\r"),
       kit::AtIdle([] { EXPECT_EQ(kit::ScreenRow(1), "News: a new door!"); }, kBack),
       kit::CallerSends(" "),
       // The menu again, the bar where it was.
       kit::AtIdle([] { EXPECT_EQ(BarRow(), 6); }), kit::CallerSends("\x1b"),
       kit::AtIdle(EscQuietPasses)});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(run.returned);
  EXPECT_NE(run.sent.find("\x1b[1;33mNews: a new door!"), std::string::npos);  // as drawn
  EXPECT_EQ(run.sent.find("Events:"), std::string::npos);
}

// D after a bulletin sends it with sz on the caller's line; where sz cannot run the caller is
// told, and the menu comes back.
TEST_F(BulletinsTest, DDownloadsTheBulletinOrSaysItCannot) {
  ThreeBulletins();
  kit::StartCaller();
  std::string path = getenv("PATH") ? getenv("PATH") : "";
  setenv("PATH", dir_.c_str(), 1);  // no sz here
  kit::ScriptedRun run = kit::RunScripted(
      BulletinReader, {kit::CallerSends("\r", kHelp), kit::CallerSends("d", kBack),
                       kit::CallerSends(" ", "could not be sent."), kit::CallerSends("q", kHelp)});
  setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(run.exitCode, 0) << run.failure;
  EXPECT_TRUE(run.returned);
  EXPECT_NE(run.sent.find("D downloads it (ZMODEM)."), std::string::npos);
  EXPECT_NE(run.sent.find("The bulletin could not be sent."), std::string::npos);
}

TEST_F(BulletinsTest, AHotLetterMovesTheBarToTheNextBulletinWithIt) {
  Write("apples.asc", "Apples.\r\n");
  Write("april.asc", "April.\r\n");
  Write("bread.asc", "Bread.\r\n");
  kit::StartCaller();
  kit::ScriptedRun run = kit::RunScripted(
      BulletinReader,
      {kit::CallerSends("b", kHelp), kit::AtIdle([] { EXPECT_EQ(BarRow(), 7); }),
       kit::CallerSends("A"), kit::AtIdle([] { EXPECT_EQ(BarRow(), 5); }), kit::CallerSends("a\r"),
       kit::CallerSends(" ", kBack), kit::CallerSends("q", kHelp)});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.sent.find("April."), std::string::npos);
  EXPECT_EQ(run.sent.find("Apples."), std::string::npos);
}

TEST_F(BulletinsTest, ALongBulletinIsPagedWithTheKitsPrompt) {
  std::string text;
  for (int i = 1; i <= 60; ++i) text += "Line " + std::to_string(i) + "\r\n";
  WriteWithSauce("LONG.ASC", text, "A long one");
  struct Case {
    const char* keys;  // at the first prompt, then at the second when there is one
    const char* last;  // the last line shown
    int prompts;
  } cases[] = {{"S", "Line 22", 1}, {"N", "Line 60", 1}, {"\r\r", "Line 60", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    kit::ResetDoor();
    kit::StartCaller();
    std::vector<kit::Step> steps = {kit::CallerSends("\r", kHelp)};
    for (int i = 0; i < c.prompts; ++i)
      steps.push_back(kit::CallerSends(std::string(1, c.keys[i]), kPagePrompt));
    steps.push_back(kit::CallerSends(" ", kBack));
    steps.push_back(kit::CallerSends("q", kHelp));
    kit::ScriptedRun run = kit::RunScripted(BulletinReader, steps);
    EXPECT_EQ(run.exitCode, 0);
    std::string shown = Plain(run.sent.substr(0, run.sent.find(kBack)));
    std::size_t prompts = 0;
    for (std::size_t at = shown.find(kPagePrompt); at != std::string::npos;
         at = shown.find(kPagePrompt, at + 1))
      ++prompts;
    EXPECT_EQ(prompts, static_cast<std::size_t>(c.prompts));
    std::string after = std::string(c.last) + "\r\n";
    EXPECT_NE(shown.find(after), std::string::npos);
    EXPECT_EQ(shown.find("Line " + std::to_string(std::stoi(c.last + 5) + 1) + "\r"),
              std::string::npos);
    EXPECT_EQ(shown.find("SAUCE00"), std::string::npos);
  }
}

void AMinutePasses() {
  kit::AdvanceSeconds(60);
}

TEST_F(BulletinsTest, TheTimeLeftGoesDownWhileTheDoorWaitsForAKey) {
  Write("NEWS.ASC", "News.\r\n");
  kit::StartCaller({.minutesLeft = 45});
  kit::ScriptedRun run = kit::RunScripted(
      BulletinReader,
      {kit::CallerSends("\r", kHelp), kit::AtIdle(AMinutePasses, "(45 minutes left)"),
       kit::AtIdle(AMinutePasses, "(44 minutes left)"),
       kit::AtIdle([] { EXPECT_EQ(kit::ScreenRow(3), kBack + std::string(" (43 minutes left)")); },
                   "(43 minutes left)"),
       kit::CallerSends(" "), kit::CallerSends("q", "43 minutes left.")});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(run.returned);
  // Written again where it stood, once a minute and no more often.
  std::string shown = Plain(run.sent);
  EXPECT_NE(shown.find(std::string("\r") + kBack + " (44 minutes left) \r" + kBack +
                       " (43 minutes left) "),
            std::string::npos);
  EXPECT_EQ(shown.find("(46 minutes left)"), std::string::npos);
}

// The status bar's last row ends with the time left (the kit draws it on the sysop's screen).
std::string StatusTimeLeft() {
  std::string row = kit::ScreenRow(25);
  return row.substr(row.rfind(':') + 1);
}

TEST_F(BulletinsTest, TheStatusBarsTimeLeftGoesDownWhileTheMenuWaits) {
  Write("NEWS.ASC", "News.\r\n");
  kit::StartCaller({.minutesLeft = 45});
  kit::ScriptedRun run = kit::RunScripted(
      BulletinReader,
      {kit::AtIdle([] { EXPECT_EQ(StatusTimeLeft(), " 45"); }, kHelp), kit::AtIdle(AMinutePasses),
       kit::AtIdle([] { kit::AdvanceSeconds(1); }),
       kit::AtIdle([] { EXPECT_EQ(StatusTimeLeft(), " 44"); }), kit::CallerSends("q")});
  EXPECT_EQ(run.exitCode, 0);
}

// A key half-way through the minute: the status bar still follows the minute.
TEST_F(BulletinsTest, TheStatusBarsTimeLeftFollowsTheMinuteAfterAKey) {
  Write("NEWS.ASC", "News.\r\n");
  Write("RULES.ASC", "Rules.\r\n");
  kit::StartCaller({.minutesLeft = 45});
  kit::ScriptedRun run = kit::RunScripted(
      BulletinReader,
      {kit::AtIdle([] { kit::AdvanceSeconds(30); }, kHelp), kit::CallerSends("\x1b[B"),
       kit::AtIdle([] { kit::AdvanceSeconds(31); }),
       kit::AtIdle([] { EXPECT_EQ(StatusTimeLeft(), " 44"); }), kit::CallerSends("q")});
  EXPECT_EQ(run.exitCode, 0);
}

TEST_F(BulletinsTest, TheSysopsF9EndsTheCallInEitherWait) {
  Write("NEWS.ASC", "News.\r\n");
  constexpr std::uint8_t kF9 = 0x43;
  for (const char* where : {kHelp, kBack}) {
    SCOPED_TRACE(where);
    kit::ResetDoor();
    kit::StartCaller();
    std::vector<kit::Step> steps;
    if (where == kBack) steps.push_back(kit::CallerSends("\r", kHelp));
    steps.push_back(kit::AtIdle([] {}, where));
    steps.push_back(kit::ExtendedKey(kF9));
    kit::ScriptedRun run = kit::RunScripted(BulletinReader, steps);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_FALSE(run.returned);
  }
}

TEST_F(BulletinsTest, ThreeMinutesWithoutAKeyEndTheCallInEitherWait) {
  Write("NEWS.ASC", "News.\r\n");
  for (const char* where : {kHelp, kBack}) {
    SCOPED_TRACE(where);
    kit::ResetDoor();
    kit::StartCaller();
    std::vector<kit::Step> steps;
    if (where == kBack) steps.push_back(kit::CallerSends("\r", kHelp));
    steps.push_back(kit::AtIdle([] { kit::SetAutoAdvanceNs(1000000); }, where));
    kit::ScriptedRun run = kit::RunScripted(BulletinReader, steps);
    kit::SetAutoAdvanceNs(0);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_FALSE(run.returned);
    EXPECT_NE(run.sent.find("Keyboard input time has expired!"), std::string::npos);
    EXPECT_GT(kit::ClockSeconds(), 170);
    EXPECT_LT(kit::ClockSeconds(), 250);
  }
}

TEST_F(BulletinsTest, APlainCallerTypesTheNumberAndReadsThePlainForm) {
  ThreeBulletins();
  Write("news.asc", "News: a new door, in plain text.\r\n");
  kit::StartCaller(38400, false);
  kit::ScriptedRun run = kit::RunScripted(
      BulletinReader,
      {kit::CallerSends("2\r", "Your choice (Enter to leave): "), kit::CallerSends(" ", kBack),
       kit::CallerSends("3\r", "Your choice (Enter to leave): 2"), kit::CallerSends(" ", kBack),
       kit::CallerSends("q\r", "Your choice (Enter to leave): 3")});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(run.returned);
  EXPECT_EQ(run.sent.find('\x1b'), std::string::npos) << run.sent;
  EXPECT_NE(run.sent.find(std::string(60, '-')), std::string::npos);
  EXPECT_NE(run.sent.find("1. events.asc\r\n2. NEWS.ANS\r\n3. The Rules\r\n"), std::string::npos)
      << run.sent;
  EXPECT_NE(run.sent.find("News: a new door, in plain text."), std::string::npos);
  EXPECT_EQ(run.sent.find("News: a new door!"), std::string::npos);
  EXPECT_NE(run.sent.find("Rules: be kind."), std::string::npos);  // .ANS alone: stripped
}

TEST_F(BulletinsTest, AnEmptyFolderSaysSoAndWaitsForAKey) {
  Write("notes.txt", "not a bulletin\r\n");
  kit::StartCaller({.minutesLeft = 30});
  kit::ScriptedRun run =
      kit::RunScripted(BulletinReader, {kit::CallerSends("x", "(30 minutes left)")});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(run.returned);
  EXPECT_EQ(kit::ScreenRow(3), "There are no bulletins here.");
}

TEST_F(BulletinsTest, ABulletinGoneSinceTheMenuSaysItCannotBeRead) {
  Write("NEWS.ASC", "News.\r\n");
  kit::StartCaller();
  kit::ScriptedRun run = kit::RunScripted(
      BulletinReader, {kit::AtIdle([] { fs::remove("NEWS.ASC"); }, kHelp), kit::CallerSends("\r"),
                       kit::CallerSends(" ", kBack), kit::CallerSends("q", kHelp)});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.sent.find("That bulletin cannot be read."), std::string::npos);
}

}  // namespace
