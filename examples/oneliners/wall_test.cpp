// The one-liner wall's tests, on the door kit's test kit alone: a scripted caller on COM1, the
// manual clock, the sysop's screen. Each test runs in a folder of its own (the wall's file is in
// the door's working directory).
#include "wall.h"

#include <gtest/gtest.h>
#include <quenlow/testing.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kit = quenlow::testing;
namespace fs = std::filesystem;

namespace {

constexpr const char* kPrompt = "Add a one-liner? [y/N] ";
constexpr const char* kLinePrompt = "> ";
constexpr const char* kDone = "Press any key to return to the BBS.";

class WallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/oneliners-test-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
    chmod(name, 0755);  // also for the unprivileged user of the read-only case
    previous_ = fs::current_path();
    fs::current_path(dir_);
    kit::ResetDoor();
  }
  void TearDown() override {
    fs::current_path(previous_);
    fs::remove_all(dir_);
  }

  static void WriteWall(const std::vector<std::string>& lines) {
    std::ofstream out(kWallFile, std::ios::binary);
    for (const std::string& line : lines) out << line << "\r\n";
  }
  static std::string WallFile() {
    std::ifstream in(kWallFile, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Adds text as the caller: yes, the line, Enter, and the key at the end.
  static kit::ScriptedRun Add(const std::string& text) {
    return kit::RunScripted(
        OneLinerWall, {kit::CallerSends("y", kPrompt), kit::CallerSends(text + "\r", kLinePrompt),
                       kit::CallerSends(" ", kDone)});
  }

  fs::path dir_;
  fs::path previous_;
};

std::vector<std::string> Numbered(int count) {
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i)
    lines.push_back("Caller " + std::to_string(i) + ": line " + std::to_string(i));
  return lines;
}

TEST_F(WallTest, ShowsTheLastTenLinesOldestFirstAndTheTimeLeft) {
  WriteWall(Numbered(12));
  std::string before = WallFile();
  kit::StartCaller({.name = "Ann Lee", .minutesLeft = 45});
  kit::ScriptedRun run = kit::RunScripted(OneLinerWall, {kit::CallerSends("n", kPrompt)});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(run.returned);
  EXPECT_EQ(kit::ScreenRow(1), " The One-Liner Wall");
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(kit::ScreenRow(3 + i), Numbered(12)[2 + i]) << "row " << 3 + i;
  EXPECT_EQ(kit::ScreenRow(14), "You have 45 minutes left.");
  EXPECT_EQ(kit::ScreenRow(15), "Add a one-liner? [y/N] N");
  EXPECT_EQ(run.sent.find("line 1\r"), std::string::npos);
  EXPECT_EQ(WallFile(), before);  // nothing added
}

TEST_F(WallTest, AddsTheCallersLineUnderTheirNameAndShowsTheWallAgain) {
  WriteWall({"Bob: first"});
  kit::StartCaller({.name = "Ann Lee"});
  kit::ScriptedRun run = Add("Hello, wall!");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(run.returned);
  EXPECT_EQ(WallFile(), "Bob: first\r\nAnn Lee: Hello, wall!\r\n");
  // The wall again, with the new line under the old one.
  EXPECT_EQ(kit::ScreenRow(3), "Bob: first");
  EXPECT_EQ(kit::ScreenRow(4), "Ann Lee: Hello, wall!");
  EXPECT_EQ(kit::ScreenRow(7), kDone);
  std::size_t again = run.sent.rfind("The One-Liner Wall");
  ASSERT_NE(again, std::string::npos);
  EXPECT_NE(run.sent.find("Hello, wall!", again), std::string::npos);
}

TEST_F(WallTest, KeepsTheFirstSeventyCharactersAndRingsForTheRest) {
  kit::StartCaller();
  std::string text;
  for (int i = 0; i < 75; ++i) text.push_back(static_cast<char>('a' + i % 26));
  kit::ScriptedRun run = Add(text);
  EXPECT_EQ(WallFile(), "John Smith: " + text.substr(0, 70) + "\r\n");
  std::size_t line = run.sent.find(kLinePrompt);
  ASSERT_NE(line, std::string::npos);
  EXPECT_EQ(std::count(run.sent.begin() + line, run.sent.end(), '\a'), 5);
}

TEST_F(WallTest, AnsiCallersGetColourAndBoxLinesPlainCallersPlainText) {
  struct Case {
    bool ansi;
    bool escapes;
    char rule;
    std::uint8_t nameColour;
  } cases[] = {{true, true, '\xC4', 11}, {false, false, '-', 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ansi ? "ANSI" : "plain");
    kit::ResetDoor();
    WriteWall({"Bob: first"});
    kit::StartCaller(38400, c.ansi);
    kit::ScriptedRun run = kit::RunScripted(OneLinerWall, {kit::CallerSends("n", kPrompt)});
    EXPECT_EQ(run.sent.find('\x1b') != std::string::npos, c.escapes);
    EXPECT_NE(run.sent.find(std::string(60, c.rule)), std::string::npos);
    EXPECT_EQ(kit::CharAt(1, 2), c.rule);
    EXPECT_EQ(kit::AttrAt(1, 3) & 0x0F, c.nameColour);  // "Bob: " on the sysop's screen
  }
}

TEST_F(WallTest, AMissingOrEmptyFileIsAnEmptyWallAndTheFirstLineCreatesIt) {
  for (bool exists : {false, true}) {
    SCOPED_TRACE(exists ? "an empty file" : "no file");
    kit::ResetDoor();
    fs::remove(kWallFile);
    if (exists) WriteWall({});
    kit::StartCaller({.name = "Ann Lee"});
    kit::ScriptedRun run = Add("First!");
    EXPECT_NE(run.sent.find("Nobody has written on the wall yet: be the first!"),
              std::string::npos);
    EXPECT_EQ(WallFile(), "Ann Lee: First!\r\n");
    EXPECT_EQ(kit::ScreenRow(3), "Ann Lee: First!");
  }
}

TEST_F(WallTest, ABlankLineAddsNothing) {
  kit::StartCaller();
  kit::ScriptedRun run = Add("   ");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_FALSE(fs::exists(kWallFile));
  EXPECT_NE(run.sent.find(kDone), std::string::npos);
}

// The wall's file is read-only for the door's user. Root writes any file, so a root test drops
// to an unprivileged user once the door has started (the drop file is read by then).
void DropPrivileges() {
  if (geteuid() == 0) {
    ASSERT_EQ(seteuid(65534), 0);
  }
}

TEST_F(WallTest, AReadOnlyWallSaysWhyTheLineWasNotAdded) {
  WriteWall({"Bob: first"});
  chmod(kWallFile, 0444);
  kit::StartCaller();
  kit::ScriptedRun run = kit::RunScripted(
      OneLinerWall, {kit::AtIdle(DropPrivileges, kPrompt), kit::CallerSends("y", kPrompt),
                     kit::CallerSends("Hello\r", kLinePrompt), kit::CallerSends(" ", kDone)});
  if (geteuid() != getuid()) {
    ASSERT_EQ(seteuid(0), 0);
  }
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.sent.find("Your line could not be added: cannot append to ONELINER.TXT: "
                          "Permission denied"),
            std::string::npos)
      << run.sent;
  EXPECT_EQ(WallFile(), "Bob: first\r\n");
}

TEST_F(WallTest, AWallThatCannotBeReadSaysWhyAndAsksNothing) {
  fs::create_directory(kWallFile);  // unreadable for every user, root too
  kit::StartCaller();
  kit::ScriptedRun run = kit::RunScripted(OneLinerWall, {kit::CallerSends(" ", kDone)});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(run.returned);
  EXPECT_NE(run.sent.find("The wall cannot be read: cannot read ONELINER.TXT: "), std::string::npos)
      << run.sent;
  EXPECT_EQ(run.sent.find(kPrompt), std::string::npos);
}

// Two minutes pass at the prompt (the caller thinks it over).
void TwoMinutesPass() {
  kit::AdvanceSeconds(120);
}

TEST_F(WallTest, TheTimeLeftFollowsTheClockAndTheSysop) {
  kit::StartCaller({.minutesLeft = 45});
  constexpr std::uint8_t kF7 = 0x41;  // the sysop gives the caller 5 minutes
  kit::ScriptedRun run = kit::RunScripted(
      OneLinerWall,
      {kit::AtIdle(TwoMinutesPass, kPrompt), kit::ExtendedKey(kF7), kit::CallerSends("y", kPrompt),
       kit::CallerSends("Hi\r", kLinePrompt), kit::CallerSends(" ", kDone)});
  EXPECT_EQ(run.exitCode, 0);
  std::size_t again = run.sent.rfind("The One-Liner Wall");
  EXPECT_LT(run.sent.find("You have 45 minutes left."), again);
  EXPECT_NE(run.sent.find("You have 48 minutes left.", again), std::string::npos) << run.sent;
  EXPECT_EQ(kit::ScreenRow(5), "You have 48 minutes left.");
}

}  // namespace
