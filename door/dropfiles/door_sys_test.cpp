#include <gtest/gtest.h>

#include <vector>

#include "door/dropfiles/dropfiles.h"
#include "testing/drop_test_support.h"

namespace {

using drop_test::DropFileTest;
using drop_test::Join;

// A full 52-line DOOR.SYS; line n is lines[n - 1].
std::vector<std::string> CompleteLines() {
  std::vector<std::string> l = {
      "COM2:",      "38400",    "N81",       "3",         "Y",
      "Y",          "Y",        "Y",         "1",         "Ada Lovelace",
      "London, UK", "555-0199", "555-0100",  "ENGINE",    "77",
      "12",         "12/21/26", "2520",      "42",        "GR",
      "23",         "Y",        "1,2,3",     "7",         "12/31/99",
      "7",          "X",        "0",         "0",         "0",
      "0",          "12/10/15", "C:\\BBS\\", "C:\\BBS\\", "Charles Babbage",
      "Countess",   "13:10",    "Y",         "Y",         "Y",
      "Y",          "0",        "12/21/26",  "13:10",     "13:21",
      "32768",      "0",        "0",         "0",         "Comment",
      "0",          "0"};
  return l;
}

class DoorSys : public DropFileTest {};

TEST_F(DoorSys, CompleteFileFillsItsFields) {
  Write("DOOR.SYS", Join(CompleteLines()));
  auto written = FieldsWritten(ReadDoorSys);
  EXPECT_EQ(written, (std::set<std::string>{"comPort", "baudRate", "nodeNumber", "userName",
                                            "userCity", "userPhone", "securityLevel", "minutesLeft",
                                            "ansiGraphics", "userAlias", "errorCorrected"}));
  EXPECT_EQ(door.comPort, 2);
  EXPECT_EQ(door.baudRate, 38400);
  EXPECT_EQ(door.nodeNumber, 3);
  EXPECT_EQ(door.userName, "Ada Lovelace");
  EXPECT_EQ(door.userCity, "London, UK");
  EXPECT_EQ(door.userPhone, "555-0199");
  EXPECT_EQ(door.securityLevel, 77);
  EXPECT_EQ(door.minutesLeft, 42);
  EXPECT_EQ(door.ansiGraphics, 1);
  EXPECT_EQ(door.userAlias, "Countess");
  EXPECT_EQ(door.errorCorrected, 1);
}

TEST_F(DoorSys, FieldsTheFormatDoesNotCarryKeepTheirInitialValues) {
  Write("door.sys", Join(CompleteLines()));
  auto run = Run(ReadDoorSys);
  ASSERT_TRUE(run.returned);
  DoorInfo fresh;
  EXPECT_EQ(door.firstName, fresh.firstName);
  EXPECT_EQ(door.doorName, fresh.doorName);
  EXPECT_EQ(door.lockedBaud, 0);
  EXPECT_EQ(door.configField3, "");
  EXPECT_TRUE(run.console.empty()) << run.console;
}

TEST_F(DoorSys, LocalCallTakesNoRateWhateverLineTwoSays) {
  auto lines = CompleteLines();
  lines[0] = "COM0:";
  lines[1] = "not a number,";
  Write("DOOR.SYS", Join(lines));
  door.baudRate = 2400;
  auto run = Run(ReadDoorSys);
  ASSERT_TRUE(run.returned) << run.console;
  EXPECT_EQ(door.comPort, 0);
  EXPECT_EQ(door.baudRate, 0);
  EXPECT_EQ(door.nodeNumber, 3);  // the lines below are read as usual
}

TEST_F(DoorSys, RateFollowedByWordsIsTheRate) {
  auto lines = CompleteLines();
  lines[1] = "2400 BAUD,N,8,1";
  Write("DOOR.SYS", Join(lines));
  ASSERT_TRUE(Run(ReadDoorSys).returned);
  EXPECT_EQ(door.baudRate, 2400);
}

TEST_F(DoorSys, RateDirectlyFollowedByACommaIsReportC) {
  auto lines = CompleteLines();
  lines[1] = "2400,N,8,1";
  Write("DOOR.SYS", Join(lines));
  ExpectReport(ReadDoorSys, "ERROR: Could not read from file: " + Shown() + "DOOR.SYS");
  // What was stored before the bad line stays; every later read gave empty texts and zeros.
  EXPECT_EQ(door.comPort, 2);
  EXPECT_EQ(door.baudRate, 0);
  EXPECT_EQ(door.userName, "");
  EXPECT_EQ(door.nodeNumber, 0);
}

TEST_F(DoorSys, EmptyNumberLineShiftsEveryLaterLine) {
  auto lines = CompleteLines();
  lines.insert(lines.begin() + 3, "");  // an empty line 4: the node comes from line 5
  Write("DOOR.SYS", Join(lines));
  ASSERT_TRUE(Run(ReadDoorSys).returned);
  EXPECT_EQ(door.nodeNumber, 3);
  EXPECT_EQ(door.userName, "Ada Lovelace");  // line 11 now
  EXPECT_EQ(door.userAlias, "Countess");
}

TEST_F(DoorSys, FlagsAreExact) {
  auto lines = CompleteLines();
  lines[19] = "GR ";
  lines[37] = "y";
  Write("DOOR.SYS", Join(lines));
  ASSERT_TRUE(Run(ReadDoorSys).returned);
  EXPECT_EQ(door.ansiGraphics, 0);
  EXPECT_EQ(door.errorCorrected, 0);  // left as it was
}

TEST_F(DoorSys, ErrorCorrectionIsOnlyEverSet) {
  auto lines = CompleteLines();
  lines[37] = "N";
  Write("DOOR.SYS", Join(lines));
  door.errorCorrected = 1;
  ASSERT_TRUE(Run(ReadDoorSys).returned);
  EXPECT_EQ(door.errorCorrected, 1);
}

TEST_F(DoorSys, LongLineIsCutAndTheNextReadStartsOnTheFollowingLine) {
  auto lines = CompleteLines();
  lines[9] = std::string(300, 'A') + "tail";
  Write("DOOR.SYS", Join(lines));
  ASSERT_TRUE(Run(ReadDoorSys).returned);
  EXPECT_EQ(door.userName.view(), std::string(255, 'A'));
  EXPECT_EQ(door.userCity, "London, UK");
}

TEST_F(DoorSys, SixteenBitFieldsKeepTheLowBits) {
  auto lines = CompleteLines();
  lines[14] = "65535";
  lines[18] = "70000";
  lines[3] = "-1";
  Write("DOOR.SYS", Join(lines));
  ASSERT_TRUE(Run(ReadDoorSys).returned);
  EXPECT_EQ(door.securityLevel, -1);
  EXPECT_EQ(door.minutesLeft, 4464);
  EXPECT_EQ(door.nodeNumber, -1);
}

TEST_F(DoorSys, TwentyLineFileHasNoAliasAndNoErrorCorrection) {
  auto lines = CompleteLines();
  lines.resize(20);
  Write("DOOR.SYS", Join(lines));
  ASSERT_TRUE(Run(ReadDoorSys).returned);
  EXPECT_EQ(door.ansiGraphics, 1);
  EXPECT_EQ(door.userAlias, "");
  EXPECT_EQ(door.errorCorrected, 0);
}

TEST_F(DoorSys, ShortFileGivesEmptyTextsAndZeros) {
  Write("DOOR.SYS", "COM1:\r\n9600\r\n");
  ASSERT_TRUE(Run(ReadDoorSys).returned);
  EXPECT_EQ(door.comPort, 1);
  EXPECT_EQ(door.baudRate, 9600);
  EXPECT_EQ(door.nodeNumber, 0);
  EXPECT_EQ(door.userName, "");
  EXPECT_EQ(door.securityLevel, 0);
  EXPECT_EQ(door.minutesLeft, 0);
  EXPECT_EQ(door.ansiGraphics, 0);
  EXPECT_EQ(door.errorCorrected, 0);
}

TEST_F(DoorSys, LfOnlyFileIsOneLineUnderDosRules) {
  auto lines = CompleteLines();
  std::string s;
  for (auto& l : lines) s += l + "\n";
  Write("DOOR.SYS", s);
  setenv("DOOR_TEXT", "dos", 1);
  ASSERT_TRUE(Run(ReadDoorSys).returned);
  EXPECT_EQ(door.comPort, 2);  // the fourth character of the one line
  EXPECT_EQ(door.baudRate, 0);
  EXPECT_EQ(door.userName, "");
  EXPECT_EQ(door.minutesLeft, 0);
}

// Written on Linux: the first line end is a bare LF, so every LF ends a line.
TEST_F(DoorSys, LfOnlyFileReadsAsLinesByItself) {
  auto lines = CompleteLines();
  std::string s;
  for (auto& l : lines) s += l + "\n";
  s.pop_back();  // and no final line end
  Write("DOOR.SYS", s);
  ASSERT_TRUE(Run(ReadDoorSys).returned);
  EXPECT_EQ(door.baudRate, 38400);
  EXPECT_EQ(door.userName, "Ada Lovelace");
  EXPECT_EQ(door.userAlias, "Countess");
  EXPECT_EQ(door.errorCorrected, 1);
}

TEST_F(DoorSys, LfOnlyFileReadsAsLinesWithUnixText) {
  auto lines = CompleteLines();
  std::string s;
  for (auto& l : lines) s += l + "\n";
  Write("DOOR.SYS", s);
  setenv("DOOR_TEXT", "unix", 1);
  ASSERT_TRUE(Run(ReadDoorSys).returned);
  EXPECT_EQ(door.baudRate, 38400);
  EXPECT_EQ(door.userName, "Ada Lovelace");
  EXPECT_EQ(door.userAlias, "Countess");
  EXPECT_EQ(door.errorCorrected, 1);
}

TEST_F(DoorSys, MissingFileIsReportA) {
  ExpectReport(ReadDoorSys, "ERROR: " + Shown() + "DOOR.SYS not found!");
  EXPECT_EQ(door.comPort, 0);
}

TEST_F(DoorSys, ReadOnlyFileIsReportAWithTheReason) {
  Write("DOOR.SYS", Join(CompleteLines()));
  MakeReadOnly("DOOR.SYS");
  ExpectReport(ReadDoorSys, NotWritable("DOOR.SYS"), true);
}

TEST_F(DoorSys, DirectoryInPlaceOfTheFileIsReportAThatSaysSo) {
  dir.MakeDir("DOOR.SYS");
  ExpectReport(ReadDoorSys, "ERROR: cannot read " + Shown() + "DOOR.SYS (" + dir.path() +
                                "/DOOR.SYS): it is a directory!");
}

TEST_F(DoorSys, FileNameIsMatchedWithoutRegardToCase) {
  Write("Door.Sys", Join(CompleteLines()));
  ASSERT_TRUE(Run(ReadDoorSys).returned);
  EXPECT_EQ(door.userName, "Ada Lovelace");
}

}  // namespace
