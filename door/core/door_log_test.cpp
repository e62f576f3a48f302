#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "platform/call_log.h"
#include "platform/testing/reset_all.h"
#include "platform/testing/temp_dir.h"
#include "quenlow/log.h"

namespace {

class DoorLogLine : public ::testing::Test {
 protected:
  void SetUp() override { testing_support::ResetAll(); }
  void TearDown() override {
    unsetenv("DOOR_LOG");
    testing_support::ResetAll();
  }
  testing_support::TempDir dir;
};

TEST_F(DoorLogLine, ALineBesideTheDoorLayersOwn) {
  std::string path = dir.path() + "/call.log";
  setenv("DOOR_LOG", path.c_str(), 1);
  calllog::StartCallLog();
  calllog::SetLogNode(3);
  calllog::LogCallStart("local logon", "Al Locator", 0, 0);
  // Code page 437 text comes out as UTF-8; a control byte cannot reach the reader's terminal.
  DoorLog("wall: Al added \x82t\x82 \x1b[2J");
  calllog::LogCallEnd("the program ended");
  std::string log = testing_support::ReadWholeFile(path);
  std::regex lines(
      R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d node 3 pid \d+: start: local logon, .*\n)"
      R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d node 3 pid \d+: door: wall: Al added été \\x1B\[2J\n)"
      R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d node 3 pid \d+: end: the program ended\n)");
  EXPECT_TRUE(std::regex_match(log, lines)) << log;
}

TEST_F(DoorLogLine, NothingWithoutTheLog) {
  unsetenv("DOOR_LOG");
  calllog::StartCallLog();
  DoorLog("nowhere to go");  // and no trouble reported either
  SUCCEED();
}

}  // namespace
