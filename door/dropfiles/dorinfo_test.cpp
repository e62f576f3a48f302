#include <gtest/gtest.h>

#include "door/dropfiles/dropfiles.h"
#include "testing/drop_test_support.h"

namespace {

using drop_test::Dos;
using drop_test::DropFileTest;

class Dorinfo : public DropFileTest {
 protected:
  static std::string Complete() {
    return Dos({"Analytical Engine BBS", "Charles", "Babbage", "COM2", "38400 BAUD,N,8,1", "0",
                "Ada", "Lovelace", "London, UK", "1", "77", "42", "-1"});
  }
};

TEST_F(Dorinfo, CompleteFileFillsItsFields) {
  Write("DORINFO1.DEF", Complete());
  auto written = FieldsWritten(ReadDorinfo);
  EXPECT_EQ(written,
            (std::set<std::string>{"comPort", "baudRate", "userName", "userAlias", "userCity",
                                   "ansiGraphics", "securityLevel", "minutesLeft"}));
  EXPECT_EQ(door.comPort, 2);
  EXPECT_EQ(door.baudRate, 38400);
  EXPECT_EQ(door.userName, "Ada Lovelace");
  EXPECT_EQ(door.userAlias, "Ada Lovelace");
  EXPECT_EQ(door.userCity, "London, UK");
  EXPECT_EQ(door.ansiGraphics, 1);
  EXPECT_EQ(door.securityLevel, 77);
  EXPECT_EQ(door.minutesLeft, 42);
}

TEST_F(Dorinfo, NodeAndErrorCorrectionKeepTheirInitialValues) {
  Write("dorinfo1.def", Complete());
  ASSERT_TRUE(Run(ReadDorinfo).returned);
  EXPECT_EQ(door.nodeNumber, 1);
  EXPECT_EQ(door.errorCorrected, 0);
  EXPECT_EQ(door.userPhone, "");
}

TEST_F(Dorinfo, NameLinesAreJoinedAsRead) {
  struct Case {
    std::string first, last, name;
  } cases[] = {
      {"COUNTESS", "", "COUNTESS "},  // an empty last name leaves the blank
      {"", "", " "},
      {" Ada ", " Lovelace ", " Ada   Lovelace "},
      {std::string(200, 'a'), std::string(100, 'b'),
       std::string(200, 'a') + " " + std::string(54, 'b')},  // cut at 255
  };
  for (const Case& c : cases) {
    Write("DORINFO1.DEF",
          Dos({"BBS", "S", "O", "COM1", "2400", "0", c.first, c.last, "City", "1", "5", "6"}));
    ASSERT_TRUE(Run(ReadDorinfo).returned);
    EXPECT_EQ(door.userName.view(), c.name);
    EXPECT_EQ(door.userAlias.view(), c.name);
  }
}

TEST_F(Dorinfo, RateIsStoredWhateverThePort) {
  Write("DORINFO1.DEF", Dos({"B", "S", "O", "COM0", "9600", "0", "A", "B", "C", "1", "5", "6"}));
  ASSERT_TRUE(Run(ReadDorinfo).returned);
  EXPECT_EQ(door.comPort, 0);
  EXPECT_EQ(door.baudRate, 9600);
}

TEST_F(Dorinfo, GraphicsFlagIsExactlyOne) {
  for (std::string_view flag : {"0", "2", "3", "1 ", ""}) {
    Write("DORINFO1.DEF", Dos({"B", "S", "O", "COM1", "2400", "0", "A", "B", "C", flag, "5", "6"}));
    ASSERT_TRUE(Run(ReadDorinfo).returned);
    EXPECT_EQ(door.ansiGraphics, 0) << '"' << flag << '"';
  }
}

TEST_F(Dorinfo, FileEndingAfterLineEight) {
  Write("DORINFO1.DEF", Dos({"B", "S", "O", "COM1", "2400", "0", "Ada", "Lovelace"}));
  ASSERT_TRUE(Run(ReadDorinfo).returned);
  EXPECT_EQ(door.userName, "Ada Lovelace");
  EXPECT_EQ(door.userCity, "");
  EXPECT_EQ(door.ansiGraphics, 0);
  EXPECT_EQ(door.securityLevel, 0);
  EXPECT_EQ(door.minutesLeft, 0);
}

TEST_F(Dorinfo, RateWithCommaIsReportCWithoutExclamationMark) {
  Write("DORINFO1.DEF",
        Dos({"B", "S", "O", "COM1", "2400,N,8,1", "0", "A", "B", "C", "1", "5", "6"}));
  ExpectReport(ReadDorinfo, "ERROR reading from file: " + Shown() + "DORINFO1.DEF");
}

TEST_F(Dorinfo, BadSecurityIsReportC) {
  Write("DORINFO1.DEF", Dos({"B", "S", "O", "COM1", "2400", "0", "A", "B", "C", "1", "ten", "6"}));
  ExpectReport(ReadDorinfo, "ERROR reading from file: " + Shown() + "DORINFO1.DEF");
}

TEST_F(Dorinfo, MissingFileIsReportA) {
  ExpectReport(ReadDorinfo, "ERROR: " + Shown() + "DORINFO1.DEF not found!");
}

TEST_F(Dorinfo, OnlyDorinfoOneIsRead) {
  Write("DORINFO3.DEF", Complete());
  ExpectReport(ReadDorinfo, "ERROR: " + Shown() + "DORINFO1.DEF not found!");
}

}  // namespace
