#include <gtest/gtest.h>

#include <vector>

#include "door/dropfiles/dropfiles.h"
#include "testing/drop_test_support.h"

namespace {

using drop_test::DropFileTest;
using drop_test::Join;

std::vector<std::string> CompleteLines() {
  std::vector<std::string> l(36, "x");
  l[0] = "Ada Lovelace";
  l[1] = "3";
  l[2] = "London, UK";
  l[3] = "77";
  l[4] = "42";
  l[5] = "COLOR";
  l[16] = "555-0199";
  l[28] = "COM2";
  l[32] = "V.42bis/LAPM";
  l[34] = "3";
  return l;
}

class Callinfo : public DropFileTest {};

TEST_F(Callinfo, CompleteFileFillsAllElevenFields) {
  Write("CALLINFO.BBS", Join(CompleteLines()));
  auto written = FieldsWritten(ReadCallinfo);
  EXPECT_EQ(written,
            (std::set<std::string>{"userName", "userAlias", "baudRate", "userCity", "securityLevel",
                                   "minutesLeft", "ansiGraphics", "userPhone", "comPort",
                                   "errorCorrected", "nodeNumber"}));
  EXPECT_EQ(door.userName, "Ada Lovelace");
  EXPECT_EQ(door.userAlias, "Ada Lovelace");
  EXPECT_EQ(door.baudRate, 9600);
  EXPECT_EQ(door.userCity, "London, UK");
  EXPECT_EQ(door.securityLevel, 77);
  EXPECT_EQ(door.minutesLeft, 42);
  EXPECT_EQ(door.ansiGraphics, 1);
  EXPECT_EQ(door.userPhone, "555-0199");
  EXPECT_EQ(door.comPort, 2);
  EXPECT_EQ(door.errorCorrected, 1);
  EXPECT_EQ(door.nodeNumber, 3);
}

TEST_F(Callinfo, RateCodeTable) {
  struct Case {
    std::string line;
    std::int32_t rate;
  } cases[] = {
      {"0", 2400},
      {"1", 300},
      {"2", 1200},
      {"3", 9600},
      {"4", 19200},
      {"5", 0},
      {"  4", 19200},
      {"$3", 9600},
      {"+1", 300},
      {"3 ", 2400},  // a blank after the code: not
                     // wholly a number, so code 0
      {"fast", 2400},
      {"", 2400},
      {"6", -5},  // unknown codes leave the rate as it was
      {"7", -5},
      {"-1", -5},
  };
  for (const Case& c : cases) {
    auto lines = CompleteLines();
    lines[1] = c.line;
    Write("CALLINFO.BBS", Join(lines));
    door.baudRate = -5;
    auto run = Run(ReadCallinfo);
    ASSERT_TRUE(run.returned) << c.line << run.console;
    EXPECT_EQ(door.baudRate, c.rate) << '"' << c.line << '"';
  }
}

TEST_F(Callinfo, ConnectionLineIsJudgedByWhatItIsNot) {
  struct Case {
    std::string line;
    int corrected;
  } cases[] = {{"Normal Connection", 0},
               {"normal connection", 1},
               {"Normal Connection ", 1},
               {"", 1},
               {"MNP", 1}};
  for (const Case& c : cases) {
    auto lines = CompleteLines();
    lines[32] = c.line;
    Write("CALLINFO.BBS", Join(lines));
    door.errorCorrected = 0;
    ASSERT_TRUE(Run(ReadCallinfo).returned);
    EXPECT_EQ(door.errorCorrected, c.corrected) << '"' << c.line << '"';
  }
}

TEST_F(Callinfo, FileEndingBeforeLineThirtyThreeCountsAsErrorCorrecting) {
  auto lines = CompleteLines();
  lines.resize(20);
  Write("CALLINFO.BBS", Join(lines));
  ASSERT_TRUE(Run(ReadCallinfo).returned);
  EXPECT_EQ(door.userPhone, "555-0199");
  EXPECT_EQ(door.comPort, 0);
  EXPECT_EQ(door.errorCorrected, 1);
  EXPECT_EQ(door.nodeNumber, 0);
}

TEST_F(Callinfo, GraphicsWordIsExact) {
  auto lines = CompleteLines();
  lines[5] = "Color";
  Write("CALLINFO.BBS", Join(lines));
  ASSERT_TRUE(Run(ReadCallinfo).returned);
  EXPECT_EQ(door.ansiGraphics, 0);
}

TEST_F(Callinfo, EmptySecurityLineShiftsAndEndsInReportC) {
  auto lines = CompleteLines();
  lines[3] = "";  // security from line 5, minutes from line 6 ("COLOR"): a read error
  Write("CALLINFO.BBS", Join(lines));
  ExpectReport(ReadCallinfo, "ERROR reading from file: " + Shown() + "CALLINFO.BBS!");
  EXPECT_EQ(door.securityLevel, 42);
  EXPECT_EQ(door.minutesLeft, 0);
}

TEST_F(Callinfo, MissingFileIsReportA) {
  ExpectReport(ReadCallinfo, "ERROR: " + Shown() + "CALLINFO.BBS not found!");
}

}  // namespace
