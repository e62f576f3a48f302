#include <gtest/gtest.h>

#include <vector>

#include "door/dropfiles/dropfiles.h"
#include "testing/drop_test_support.h"

namespace {

using drop_test::DropFileTest;
using drop_test::Join;

std::vector<std::string> CompleteLines() {
  return {"7",
          "Ada Lovelace",
          "ENGINE",
          "77",
          "N",
          "Y",
          "42",
          "555-0199",
          "London, UK",
          "12/10/15",
          "3",
          "2",
          "38400",
          "38400",
          "Y",
          "Y",
          "Analytical Engine BBS",
          "Charles Babbage",
          "Countess"};
}

class Tribbs : public DropFileTest {};

TEST_F(Tribbs, CompleteFileFillsItsNineFields) {
  Write("TRIBBS.SYS", Join(CompleteLines()));
  auto written = FieldsWritten(ReadTribbs);
  EXPECT_EQ(written, (std::set<std::string>{"userName", "securityLevel", "ansiGraphics",
                                            "minutesLeft", "nodeNumber", "comPort", "baudRate",
                                            "errorCorrected", "userAlias"}));
  EXPECT_EQ(door.userName, "Ada Lovelace");
  EXPECT_EQ(door.securityLevel, 77);
  EXPECT_EQ(door.ansiGraphics, 1);
  EXPECT_EQ(door.minutesLeft, 42);
  EXPECT_EQ(door.nodeNumber, 3);
  EXPECT_EQ(door.comPort, 2);
  EXPECT_EQ(door.baudRate, 38400);
  EXPECT_EQ(door.errorCorrected, 1);
  EXPECT_EQ(door.userAlias, "Countess");
}

TEST_F(Tribbs, FlagsAreExact) {
  auto lines = CompleteLines();
  lines[5] = "y";
  lines[15] = "Y ";
  Write("TRIBBS.SYS", Join(lines));
  ASSERT_TRUE(Run(ReadTribbs).returned);
  EXPECT_EQ(door.ansiGraphics, 0);
  EXPECT_EQ(door.errorCorrected, 0);
}

TEST_F(Tribbs, EighteenLineFileHasNoAlias) {
  auto lines = CompleteLines();
  lines.resize(18);
  Write("TRIBBS.SYS", Join(lines));
  ASSERT_TRUE(Run(ReadTribbs).returned);
  EXPECT_EQ(door.baudRate, 38400);
  EXPECT_EQ(door.errorCorrected, 1);
  EXPECT_EQ(door.userAlias, "");
}

TEST_F(Tribbs, MissingLineSixteenLeavesErrorCorrection) {
  auto lines = CompleteLines();
  lines.resize(15);
  Write("TRIBBS.SYS", Join(lines));
  door.errorCorrected = 1;
  ASSERT_TRUE(Run(ReadTribbs).returned);
  EXPECT_EQ(door.errorCorrected, 1);
}

TEST_F(Tribbs, PortZeroWithARate) {
  auto lines = CompleteLines();
  lines[11] = "0";
  Write("TRIBBS.SYS", Join(lines));
  ASSERT_TRUE(Run(ReadTribbs).returned);
  EXPECT_EQ(door.comPort, 0);
  EXPECT_EQ(door.baudRate, 38400);
}

TEST_F(Tribbs, EmptySecurityLineShiftsEveryLaterField) {
  auto lines = CompleteLines();
  lines[3] = "";
  lines[4] = "77";  // the security now comes from line 5, the graphics flag from line 7
  lines[5] = "x";
  lines[6] = "Y";
  lines[7] = "42";
  Write("TRIBBS.SYS", Join(lines));
  ASSERT_TRUE(Run(ReadTribbs).returned);
  EXPECT_EQ(door.securityLevel, 77);
  EXPECT_EQ(door.ansiGraphics, 1);
  EXPECT_EQ(door.minutesLeft, 42);
}

TEST_F(Tribbs, EmptySecurityLineBeforeAWordIsReportC) {
  auto lines = CompleteLines();
  lines[3] = "";
  Write("TRIBBS.SYS", Join(lines));
  ExpectReport(ReadTribbs, "ERROR reading from file: " + Shown() + "TRIBBS.SYS!");
}

TEST_F(Tribbs, MissingFileIsReportA) {
  ExpectReport(ReadTribbs, "ERROR: " + Shown() + "TRIBBS.SYS not found!");
}

// "tribbs.sys" is tested for and "TRIBBS.SYS" opened; a directory of the second name beside a
// file of the first shows report B.
TEST_F(Tribbs, FileThatCannotBeOpenedIsReportB) {
  Write("tribbs.sys", Join(CompleteLines()));
  dir.MakeDir("TRIBBS.SYS");
  ExpectReport(ReadTribbs, "ERROR opening file:  " + Shown() + "TRIBBS.SYS!");
}

}  // namespace
