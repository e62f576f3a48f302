#include <gtest/gtest.h>

#include <vector>

#include "door/dropfiles/dropfiles.h"
#include "testing/drop_test_support.h"

namespace {

using drop_test::DropFileTest;
using drop_test::Join;

std::vector<std::string> CompleteLines() {
  std::vector<std::string> l(30, "x");
  l[0] = "7";
  l[1] = "COUNTESS";
  l[2] = "Ada Lovelace";
  l[10] = "77";
  l[13] = "1";
  l[14] = "1";
  l[15] = "2520";
  l[19] = "38400";
  l[20] = "2";
  return l;
}

class ChainTxt : public DropFileTest {};

TEST_F(ChainTxt, CompleteFileFillsItsSevenFields) {
  Write("CHAIN.TXT", Join(CompleteLines()));
  auto written = FieldsWritten(ReadChainTxt);
  EXPECT_EQ(written, (std::set<std::string>{"userAlias", "userName", "securityLevel",
                                            "ansiGraphics", "minutesLeft", "baudRate", "comPort"}));
  EXPECT_EQ(door.userAlias, "COUNTESS");
  EXPECT_EQ(door.userName, "Ada Lovelace");
  EXPECT_EQ(door.securityLevel, 77);
  EXPECT_EQ(door.ansiGraphics, 1);
  EXPECT_EQ(door.minutesLeft, 42);
  EXPECT_EQ(door.baudRate, 38400);
  EXPECT_EQ(door.comPort, 2);
}

TEST_F(ChainTxt, FormatWithoutNodeOrErrorCorrection) {
  Write("chain.txt", Join(CompleteLines()));
  ASSERT_TRUE(Run(ReadChainTxt).returned);
  EXPECT_EQ(door.nodeNumber, 1);
  EXPECT_EQ(door.errorCorrected, 0);
  EXPECT_EQ(door.userCity, "");
  EXPECT_EQ(door.userPhone, "");
}

TEST_F(ChainTxt, SecondsBecomeWholeMinutesTowardZero) {
  struct Case {
    std::string line;
    int minutes;
  } cases[] = {
      {"3599", 59},        {"3600", 60},       {"59", 0},       {"-59", 0},   {"-60", -1},
      {"    2520.00", 42}, {"   2259.58", 37}, {"2259.99", 37}, {"\t120", 2}, {"120 seconds", 2},
      {"$78", 2},          {"-120.5", -2},     {"3932100", -1},  // 65535 minutes: the low 16 bits
  };
  for (const Case& c : cases) {
    auto lines = CompleteLines();
    lines[15] = c.line;
    Write("CHAIN.TXT", Join(lines));
    auto run = Run(ReadChainTxt);
    ASSERT_TRUE(run.returned) << c.line << run.console;
    EXPECT_EQ(door.minutesLeft, c.minutes) << '"' << c.line << '"';
    EXPECT_EQ(door.baudRate, 38400) << c.line;  // the lines after it are where they were
  }
}

TEST_F(ChainTxt, SecondsThatAreNotANumberAreReportC) {
  for (std::string_view line : {"2520.", "2520.0.0", "25.20s", "$A.5", "2520,00", "soon", "."}) {
    auto lines = CompleteLines();
    lines[15] = line;
    Write("CHAIN.TXT", Join(lines));
    ExpectReport(ReadChainTxt, "ERROR reading from file: " + Shown() + "CHAIN.TXT!");
    EXPECT_EQ(door.baudRate, 0) << line;
  }
}

TEST_F(ChainTxt, EmptySecondsLineIsPassedOverLikeAnyNumber) {
  auto lines = CompleteLines();
  lines.insert(lines.begin() + 15, "");
  Write("CHAIN.TXT", Join(lines));
  ASSERT_TRUE(Run(ReadChainTxt).returned);
  EXPECT_EQ(door.minutesLeft, 42);
  EXPECT_EQ(door.baudRate, 38400);
  EXPECT_EQ(door.comPort, 2);
}

TEST_F(ChainTxt, AliasIsNotCopiedFromTheName) {
  auto lines = CompleteLines();
  lines[1] = "";
  Write("CHAIN.TXT", Join(lines));
  ASSERT_TRUE(Run(ReadChainTxt).returned);
  EXPECT_EQ(door.userAlias, "");
  EXPECT_EQ(door.userName, "Ada Lovelace");
}

TEST_F(ChainTxt, GraphicsFlagIsExactlyOne) {
  auto lines = CompleteLines();
  lines[13] = "0";
  Write("CHAIN.TXT", Join(lines));
  ASSERT_TRUE(Run(ReadChainTxt).returned);
  EXPECT_EQ(door.ansiGraphics, 0);
}

TEST_F(ChainTxt, PortZeroWithARate) {
  auto lines = CompleteLines();
  lines[20] = "0";
  Write("CHAIN.TXT", Join(lines));
  ASSERT_TRUE(Run(ReadChainTxt).returned);
  EXPECT_EQ(door.comPort, 0);
  EXPECT_EQ(door.baudRate, 38400);
}

TEST_F(ChainTxt, FileEndingAfterLineSixteen) {
  auto lines = CompleteLines();
  lines.resize(16);
  Write("CHAIN.TXT", Join(lines));
  door.baudRate = 9;
  door.comPort = 9;
  ASSERT_TRUE(Run(ReadChainTxt).returned);
  EXPECT_EQ(door.minutesLeft, 42);
  EXPECT_EQ(door.baudRate, 0);
  EXPECT_EQ(door.comPort, 0);
}

TEST_F(ChainTxt, FileEndingOnBlankLinesWhereTheSecondsShouldBe) {
  auto lines = CompleteLines();
  lines.resize(15);
  Write("CHAIN.TXT", Join(lines) + "   \r\n\r\n  ");
  ASSERT_TRUE(Run(ReadChainTxt).returned);
  EXPECT_EQ(door.minutesLeft, 0);
}

TEST_F(ChainTxt, BadSecurityIsReportC) {
  auto lines = CompleteLines();
  lines[10] = "77a";
  Write("CHAIN.TXT", Join(lines));
  ExpectReport(ReadChainTxt, "ERROR reading from file: " + Shown() + "CHAIN.TXT!");
}

TEST_F(ChainTxt, MissingFileIsReportA) {
  ExpectReport(ReadChainTxt, "ERROR: " + Shown() + "CHAIN.TXT not found!");
}

}  // namespace
