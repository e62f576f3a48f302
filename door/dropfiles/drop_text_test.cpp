// The reading rules and reports every drop-file reader shares.
#include "door/dropfiles/drop_text.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "door/dropfiles/drop_names.h"
#include "door/dropfiles/dropfiles.h"
#include "testing/drop_test_support.h"

namespace {

using drop_test::DropFileTest;
using drop_test::Failure;

TEST(TrimSpaces, RemovesOnlyBlanksAtBothEnds) {
  struct Case {
    std::string_view in, out;
  } cases[] = {
      {"", ""},
      {"     ", ""},
      {"  2400", "2400"},
      {"2400 ", "2400"},
      {" Ada  Lovelace ", "Ada  Lovelace"},
      {std::string_view("Ada\0\0", 5), std::string_view("Ada\0\0", 5)},  // zero bytes stay
      {"\tAda\t", "\tAda\t"},                                            // so do tabs
  };
  for (const Case& c : cases) {
    Str255 s(c.in);
    TrimSpaces(s);
    EXPECT_EQ(s.view(), c.out) << '"' << c.in << '"';
  }
}

TEST(Low16, KeepsTheLowSixteenBits) {
  EXPECT_EQ(Low16(65535), -1);
  EXPECT_EQ(Low16(65536), 0);
  EXPECT_EQ(Low16(32768), -32768);
  EXPECT_EQ(Low16(70000), 4464);
  EXPECT_EQ(Low16(-1), -1);
  EXPECT_EQ(Low16(-65537), -1);
}

TEST(WholeNumberOrZero, IsTheWholeTextOrNothing) {
  EXPECT_EQ(WholeNumberOrZero("2400"), 2400);
  EXPECT_EQ(WholeNumberOrZero("-3"), -3);
  EXPECT_EQ(WholeNumberOrZero("$FF"), 255);
  EXPECT_EQ(WholeNumberOrZero(""), 0);
  EXPECT_EQ(WholeNumberOrZero("2400 "), 0);
  EXPECT_EQ(WholeNumberOrZero("fast"), 0);
  EXPECT_EQ(WholeNumberOrZero(std::string_view("3840\0", 5)), 0);
}

class DropTextRules : public DropFileTest {
 protected:
  // Opens name in the drop folder and runs the rule on it.
  template <class Rule>
  auto OnFile(std::string_view bytes, Rule rule) {
    Write("rules.txt", bytes);
    dos::TextFile f;
    dos::TextOpen(f, door.dropPath + "rules.txt");
    auto result = rule(f);
    dos::TextClose(f);
    return result;
  }
};

TEST_F(DropTextRules, PortDigitIsTheFourthCharacter) {
  struct Case {
    std::string_view line;
    int port;
  } cases[] = {
      {"COM2:", 2},
      {"COM0:", 0},
      {"COM4", 4},
      {"COM1", 1},
      {"com3", 3},
      {"COMX", 0},
      {"COM :", 0},
      {"COM:", 0},
      {"2", 0},
      {"", 0},
      {"COM", 0},  // shorter than four
                   // characters: no port
      {"ABC9xyz", 9},
  };
  for (const Case& c : cases) {
    int port = OnFile(std::string(c.line) + "\r\nnext\r\n",
                      [](dos::TextFile& f) { return ReadPortDigit(f); });
    EXPECT_EQ(port, c.port) << c.line;
  }
}

TEST_F(DropTextRules, PortDigitMovesToTheNextLine) {
  Write("rules.txt", "COM2: and more\r\nnext\r\n");
  dos::TextFile f;
  dos::TextOpen(f, door.dropPath + "rules.txt");
  EXPECT_EQ(ReadPortDigit(f), 2);
  EXPECT_EQ(dos::TextReadLine(f), "next");
  dos::TextClose(f);
  EXPECT_EQ(dos::IoResult(), 0);
}

TEST_F(DropTextRules, FlagIsByteForByte) {
  struct Case {
    std::string_view line;
    bool equal;
  } cases[] = {{"GR", true}, {"GR ", false}, {" GR", false}, {"gr", false}, {"", false}};
  for (const Case& c : cases) {
    bool equal =
        OnFile(std::string(c.line) + "\r\n", [](dos::TextFile& f) { return ReadFlag(f, "GR"); });
    EXPECT_EQ(equal, c.equal) << '"' << c.line << '"';
  }
}

// Report B cannot be brought about by a file of one name (the existence test opens it already),
// so the frame is shown it with a name that exists and one to open that does not.
TEST_F(DropFileTest, ReportBOfEveryFormat) {
  struct Case {
    const DropFileNames* names;
    std::string closing;
  } cases[] = {
      {&kDoorSysFile, "DOOR.SYS!"},      {&kDorinfoFile, "DORINFO1.DEF!"},
      {&kCallinfoFile, "CALLINFO.BBS!"}, {&kSfdoorsFile, "SFDOORS.DAT!"},
      {&kChainTxtFile, "CHAIN.TXT!"},    {&kTribbsFile, "TRIBBS.SYS!"},
  };
  Write("present", "x\r\n");
  for (const Case& c : cases) {
    DropFileNames names = *c.names;
    names.existName = "present";
    names.openName = "absent";
    auto run = testing_support::RunAsDoor([&] {
      dos::TextFile f;
      OpenDropText(f, names);
    });
    EXPECT_FALSE(run.returned);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.exitHookRuns, 1);
    EXPECT_EQ(run.console, Failure("ERROR opening file:  " + Shown() + c.closing));
  }
}

// A drop file that is there but may not be read is no "not found": the report says why, with the
// Linux path. A read-only one is refused as the door opens drop files, for reading and writing.
TEST_F(DropFileTest, AFileThatCannotBeReadSaysWhy) {
  struct Case {
    void (*reader)();
    const char* file;
  } cases[] = {{ReadDoorSys, "DOOR.SYS"}, {ReadDoor32, "DOOR32.SYS"}, {ReadChainTxt, "CHAIN.TXT"}};
  for (const Case& c : cases) {
    Write(c.file, "1\r\n");
    chmod((dir.path() + "/" + c.file).c_str(), 0);
    ExpectReport(c.reader,
                 "ERROR: cannot read " + Shown() + c.file + " (" + dir.path() + "/" + c.file +
                     "): Permission denied!",
                 true);
    unlink((dir.path() + "/" + c.file).c_str());
  }
  // PCBoard's USERS beside a readable PCBOARD.SYS.
  Write("PCBOARD.SYS", std::string(128, ' '));
  chmod((dir.path() + "/PCBOARD.SYS").c_str(), 0666);
  Write("USERS", std::string(400, ' '));
  chmod((dir.path() + "/USERS").c_str(), 0);
  ExpectReport(
      ReadPcboard,
      "ERROR: cannot read " + Shown() + "USERS (" + dir.path() + "/USERS): Permission denied!",
      true);
}

TEST_F(DropFileTest, ADriveWithoutAMappingIsNamed) {
  unsetenv("DOOR_DRIVE_Q");
  door.dropPath = Str255("Q:\\NODE1\\");
  ExpectReport(ReadDoorSys,
               "ERROR: Q:\\NODE1\\DOOR.SYS not found! (drive Q: is not mapped: set DOOR_DRIVE_Q)");
}

TEST_F(DropFileTest, ReportsShowThePathUpperCased) {
  door.dropPath = Str255(testing_support::DosFolder(dir.path()) + "sub\xE4" + "dir\\");
  EXPECT_EQ(Shown().substr(Shown().size() - 8),
            "SUB\xE4"
            "DIR\\");  // only a-z change
  auto run = Run(ReadDoorSys);
  EXPECT_EQ(run.console, Failure("ERROR: " + Shown() + "DOOR.SYS not found!"));
}

}  // namespace
