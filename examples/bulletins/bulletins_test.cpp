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

}  // namespace
