#include <gtest/gtest.h>

#include <vector>

#include "door/dropfiles/dropfiles.h"
#include "testing/drop_test_support.h"

namespace {

using drop_test::DropFileTest;
using drop_test::Join;

std::vector<std::string> CompleteLines() {
  std::vector<std::string> l(32, "x");
  l[0] = "7";
  l[1] = "Ada Lovelace";
  l[4] = "38400";
  l[5] = "2";
  l[6] = "42";
  l[9] = "TRUE";
  l[10] = "77";
  l[20] = "TRUE";
  l[23] = "3";
  return l;
}

class Sfdoors : public DropFileTest {};

TEST_F(Sfdoors, CompleteFileFillsItsFields) {
  Write("SFDOORS.DAT", Join(CompleteLines()));
  auto written = FieldsWritten(ReadSfdoors);
  EXPECT_EQ(written, (std::set<std::string>{"userName", "userAlias", "baudRate", "comPort",
                                            "minutesLeft", "ansiGraphics", "securityLevel",
                                            "errorCorrected", "nodeNumber"}));
  EXPECT_EQ(door.userName, "Ada Lovelace");
  EXPECT_EQ(door.userAlias, "Ada Lovelace");
  EXPECT_EQ(door.baudRate, 38400);
  EXPECT_EQ(door.comPort, 2);
  EXPECT_EQ(door.minutesLeft, 42);
  EXPECT_EQ(door.ansiGraphics, 1);
  EXPECT_EQ(door.securityLevel, 77);
  EXPECT_EQ(door.errorCorrected, 1);
  EXPECT_EQ(door.nodeNumber, 3);
}

TEST_F(Sfdoors, ErrorCorrectionWordMustBeExact) {
  for (std::string_view word : {"True", "TRUE ", "FALSE", ""}) {
    auto lines = CompleteLines();
    lines[20] = word;
    Write("SFDOORS.DAT", Join(lines));
    door.errorCorrected = 0;
    ASSERT_TRUE(Run(ReadSfdoors).returned);
    EXPECT_EQ(door.errorCorrected, 0) << '"' << word << '"';
  }
}

TEST_F(Sfdoors, GraphicsIsOnlyExactlyTrue) {
  auto lines = CompleteLines();
  lines[9] = "";
  Write("SFDOORS.DAT", Join(lines));
  ASSERT_TRUE(Run(ReadSfdoors).returned);
  EXPECT_EQ(door.ansiGraphics, 0);
}

TEST_F(Sfdoors, PortZeroWithARate) {
  auto lines = CompleteLines();
  lines[5] = "0";
  Write("SFDOORS.DAT", Join(lines));
  ASSERT_TRUE(Run(ReadSfdoors).returned);
  EXPECT_EQ(door.comPort, 0);
  EXPECT_EQ(door.baudRate, 38400);
}

TEST_F(Sfdoors, EmptyMinutesLineShiftsTheGraphicsFlag) {
  auto lines = CompleteLines();
  lines[6] = "";
  lines[7] = "42";
  lines[10] = "TRUE";  // line 11 now holds the flag; the security comes from line 12
  lines[11] = "77";
  lines[9] = "x";
  lines[24] = "3";  // the node, one line down as well
  Write("SFDOORS.DAT", Join(lines));
  ASSERT_TRUE(Run(ReadSfdoors).returned);
  EXPECT_EQ(door.minutesLeft, 42);
  EXPECT_EQ(door.ansiGraphics, 1);
  EXPECT_EQ(door.securityLevel, 77);
}

TEST_F(Sfdoors, EmptyMinutesLineFollowedByAWordIsReportC) {
  auto lines = CompleteLines();
  lines[6] = "";
  lines[7] = "soon";
  Write("SFDOORS.DAT", Join(lines));
  ExpectReport(ReadSfdoors, "ERROR reading from file: " + Shown() + "SFDOORS.DAT!");
}

TEST_F(Sfdoors, TenLineFile) {
  auto lines = CompleteLines();
  lines.resize(10);
  Write("SFDOORS.DAT", Join(lines));
  ASSERT_TRUE(Run(ReadSfdoors).returned);
  EXPECT_EQ(door.ansiGraphics, 1);
  EXPECT_EQ(door.securityLevel, 0);
  EXPECT_EQ(door.nodeNumber, 0);
  EXPECT_EQ(door.errorCorrected, 0);
}

TEST_F(Sfdoors, MissingFileIsReportA) {
  ExpectReport(ReadSfdoors, "ERROR: " + Shown() + "SFDOORS.DAT not found!");
}

}  // namespace
