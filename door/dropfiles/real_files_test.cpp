// The readers on drop files real BBS packages wrote (tests/data/real, with their README). The
// values are what the reading rules give, which is not always what the writer meant: several
// files are LF-only, mixed, shifted or damaged.
#include <gtest/gtest.h>

#include <ostream>
#include <utility>
#include <vector>

#include "door/dropfiles/door32.h"
#include "door/dropfiles/dropfiles.h"
#include "platform/host/line/line_setting.h"
#include "testing/drop_test_support.h"

namespace {

using drop_test::DropFileReadOnlyTest;
using drop_test::DropFileTest;
using Fields = std::vector<std::pair<std::string, std::string>>;

std::string Q(std::string_view text) {
  return QuoteText(text);
}

// The line-end rule a case is read by: forced with DOOR_TEXT.
enum TextRule { kDos, kUnix };

struct RealCase {
  const char* fixture;   // under tests/data/real/
  const char* dropName;  // the name it is given in the drop folder
  void (*reader)();
  TextRule rule;                    // DOOR_TEXT=dos or DOOR_TEXT=unix
  Fields fields;                    // every field the run leaves other than at its initial value
  const char* report = nullptr;     // or the read-error report's opening and closing,
  const char* reportEnd = nullptr;  // with the path between
  const char* doorCom1 = nullptr;   // DOOR_COM1 while the file is read, when set
};

// A case shows as its rule in test output (its name carries the fixture), not as its bytes.
void PrintTo(const RealCase& c, std::ostream* os) {
  *os << (c.rule == kUnix ? "DOOR_TEXT=unix" : "DOOR_TEXT=dos");
}

const RealCase kCases[] = {
    // ---- DOOR.SYS ----
    {"doorsys/sbbs-DOOR.SYS",
     "DOOR.SYS",
     ReadDoorSys,
     kDos,
     {{"comPort", "2"},
      {"baudRate", "38400"},
      {"nodeNumber", "3"},
      {"userName", Q("Ada Lovelace")},
      {"userCity", Q("London, UK")},
      {"userPhone", Q("555-0199")},
      {"securityLevel", "77"},
      {"minutesLeft", "42"},
      {"userAlias", Q("Countess")},
      {"errorCorrected", "1"}}},
    {"doorsys/sbbs-gap-DOOR.SYS",
     "DOOR.SYS",
     ReadDoorSys,
     kDos,
     {{"comPort", "2"},
      {"baudRate", "38400"},
      {"nodeNumber", "3"},
      {"userName", Q("Ada Lovelace")},
      {"userCity", Q("London, UK")},
      {"userPhone", Q("555-0199")},
      {"securityLevel", "77"},
      {"minutesLeft", "42"}}},
    {"doorsys/enigma-DOOR.SYS",
     "DOOR.SYS",
     ReadDoorSys,
     kDos,
     {{"comPort", "1"},
      {"baudRate", "57600"},
      {"nodeNumber", "3"},
      {"userName", Q("Ada Lovelace")},
      {"userCity", Q("London, UK")},
      {"userPhone", Q("123-456-7890")},
      {"securityLevel", "30"},
      {"minutesLeft", "256"},
      {"userAlias", Q("Countess")},
      {"errorCorrected", "1"}}},
    {"doorsys/ademko-EDandD-DOOR.SYS",
     "DOOR.SYS",
     ReadDoorSys,
     kDos,
     {{"userName", Q("John Stephenson")},
      {"userCity", Q("Kingston, Ont")},
      {"userPhone", Q("(613)542-8848")},
      {"securityLevel", "100"},
      {"minutesLeft", "1440"},
      {"userAlias", Q(";       that of course is not my password!)")}}},
    {"doorsys/castellotti-cycon-odyssey-DOOR.SYS",
     "DOOR.SYS",
     ReadDoorSys,
     kDos,
     {{"nodeNumber", "2"},
      {"userName", Q("CORPORAL CLEGG")},
      {"userCity", Q("Media, PA")},
      {"userPhone", Q("215 566-4648")},
      {"securityLevel", "255"},
      {"minutesLeft", "32756"},
      {"userAlias", Q("Corporal Clegg")}}},
    {"doorsys/robbiew-mg_advent-door.sys",
     "door.sys",
     ReadDoorSys,
     kDos,
     {{"userName", Q("Robbie Whiting")},
      {"userCity", Q("Berkeley, CA")},
      {"userPhone", Q("00-0000-0000")},
      {"securityLevel", "10"},
      {"minutesLeft", "33"},
      {"userAlias", Q("j0hnny a1pha")},
      {"errorCorrected", "1"}}},
    // LF-only under DOS rules: one line; the port is its fourth character, the rest is empty.
    {"doorsys/wwiv-door.sys",
     "door.sys",
     ReadDoorSys,
     kDos,
     {{"comPort", "2"}, {"nodeNumber", "0"}, {"minutesLeft", "0"}, {"ansiGraphics", "0"}}},
    {"doorsys/slatteryjim-roo-DOOR.SYS",
     "DOOR.SYS",
     ReadDoorSys,
     kDos,
     {{"comPort", "4"}, {"nodeNumber", "0"}, {"minutesLeft", "0"}, {"ansiGraphics", "0"}}},
    {"doorsys/verta1878-OpenOLMS-DOOR.SYS",
     "DOOR.SYS",
     ReadDoorSys,
     kDos,
     {{"nodeNumber", "0"}, {"minutesLeft", "0"}, {"ansiGraphics", "0"}}},
    {"doorsys/dextercf-demoscene-DOOR.SYS",
     "DOOR.SYS",
     ReadDoorSys,
     kDos,
     {{"comPort", "1"}, {"nodeNumber", "0"}, {"minutesLeft", "0"}, {"ansiGraphics", "0"}}},
    {"doorsys/greenm01-esterian_conquest-DOOR.SYS",
     "DOOR.SYS",
     ReadDoorSys,
     kDos,
     {{"comPort", "1"}, {"nodeNumber", "0"}, {"minutesLeft", "0"}, {"ansiGraphics", "0"}}},
    {"doorsys/enigma-branch-DOOR.SYS",
     "DOOR.SYS",
     ReadDoorSys,
     kDos,
     {{"comPort", "1"}, {"nodeNumber", "0"}, {"minutesLeft", "0"}, {"ansiGraphics", "0"}}},
    // Mixed line ends: DOS line 4 is "N", not a number.
    {"doorsys/stevet11-space-ace-DOOR.SYS",
     "DOOR.SYS",
     ReadDoorSys,
     kDos,
     {},
     "ERROR: Could not read from file: ",
     "DOOR.SYS"},
    // The same files read as Linux text.
    {"doorsys/wwiv-door.sys",
     "door.sys",
     ReadDoorSys,
     kUnix,
     {{"comPort", "2"},
      {"baudRate", "38400"},
      {"nodeNumber", "3"},
      {"userName", Q("Ada Lovelace")},
      {"userCity", Q("London, UK")},
      {"userPhone", Q("555-0199")},
      {"securityLevel", "77"},
      {"minutesLeft", "41"},
      {"userAlias", Q("COUNTESS")},
      {"errorCorrected", "1"}}},
    {"doorsys/slatteryjim-roo-DOOR.SYS",
     "DOOR.SYS",
     ReadDoorSys,
     kUnix,
     {{"comPort", "4"},
      {"baudRate", "19200"},
      {"userName", Q("Frank Boyd")},
      {"userCity", Q("Lsiefj")},
      {"securityLevel", "9"},
      {"minutesLeft", "998"}}},
    {"doorsys/verta1878-OpenOLMS-DOOR.SYS",
     "DOOR.SYS",
     ReadDoorSys,
     kUnix,
     {{"userName", Q("Pete Rocca")},
      {"userCity", Q("London             ON CAN")},
      {"userPhone", Q("519-660-6559")},
      {"securityLevel", "-1"},  // 65535 in 16 bits
      {"minutesLeft", "599"},
      {"userAlias", Q("a")},
      {"errorCorrected", "1"}}},
    {"doorsys/dextercf-demoscene-DOOR.SYS",
     "DOOR.SYS",
     ReadDoorSys,
     kUnix,
     {{"comPort", "1"},
      {"baudRate", "38400"},
      {"userName", Q("Dexter Cellfish")},
      {"userCity", Q("Hokksund")},
      {"securityLevel", "255"},
      {"minutesLeft", "999"},
      {"userAlias", Q("dexter")},
      {"errorCorrected", "1"}}},
    {"doorsys/stevet11-space-ace-DOOR.SYS",
     "DOOR.SYS",
     ReadDoorSys,
     kUnix,
     {{"userName", Q("BEAN ZILLA")},
      {"userCity", Q("BBS Archives")},
      {"userPhone", Q("805-493-8318")},
      {"securityLevel", "99"},
      {"minutesLeft", "452"},
      {"userAlias", Q("Sysop")}}},
    // One line late from line 4 on: "N" where the node should be.
    {"doorsys/greenm01-esterian_conquest-DOOR.SYS",
     "DOOR.SYS",
     ReadDoorSys,
     kUnix,
     {},
     "ERROR: Could not read from file: ",
     "DOOR.SYS"},
    // Empty numeric lines are passed over, so the fields shift until a date meets a number.
    {"doorsys/enigma-branch-DOOR.SYS",
     "DOOR.SYS",
     ReadDoorSys,
     kUnix,
     {},
     "ERROR: Could not read from file: ",
     "DOOR.SYS"},

    // ---- DORINFO1.DEF ----
    {"dorinfo/UnaClocker-Jezebel-DORINFO1.DEF",
     "DORINFO1.DEF",
     ReadDorinfo,
     kDos,
     {{"comPort", "2"},
      {"baudRate", "38400"},
      {"userName", Q("Jason Kessler")},
      {"userAlias", Q("Jason Kessler")},
      {"userCity", Q("Port Orchard, WA")},
      {"securityLevel", "10"}}},
    {"dorinfo/igor-loncarevic-sonic_bbs-dorinfo1.def",
     "dorinfo1.def",
     ReadDorinfo,
     kDos,
     {{"comPort", "2"},
      {"baudRate", "2400"},
      {"userName", Q("anubis ")},
      {"userAlias", Q("anubis ")},
      {"minutesLeft", "19"}}},
    {"dorinfo/wwiv-dorinfo1.def",
     "dorinfo1.def",
     ReadDorinfo,
     kDos,
     {{"comPort", "2"},
      {"baudRate", "38400"},
      {"userName", Q("COUNTESS ")},
      {"userAlias", Q("COUNTESS ")},
      {"userCity", Q("London, UK")},
      {"securityLevel", "77"},
      {"minutesLeft", "41"}}},
    // Named after node 3; given the name the reader looks for. Graphics "2" is not "1".
    {"dorinfo/enigma-DORINFO3.DEF",
     "DORINFO1.DEF",
     ReadDorinfo,
     kDos,
     {{"comPort", "1"},
      {"baudRate", "57600"},
      {"userName", Q("Countess Countess")},
      {"userAlias", Q("Countess Countess")},
      {"userCity", Q("London, UK")},
      {"ansiGraphics", "0"},
      {"securityLevel", "30"},
      {"minutesLeft", "546"}}},
    // Eight lines; line 4 "1" is too short for a port digit.
    {"dorinfo/greenm01-esterian_conquest-v1.5-DORINFO1.DEF",
     "DORINFO1.DEF",
     ReadDorinfo,
     kDos,
     {{"baudRate", "1"},
      {"userName", Q("0 0")},
      {"userAlias", Q("0 0")},
      {"ansiGraphics", "0"},
      {"minutesLeft", "0"}}},
    {"dorinfo/SynchronetBBS-sbbs-DORINFO1.DEF",
     "DORINFO1.DEF",
     ReadDorinfo,
     kDos,
     {{"userName", Q(" ")}, {"userAlias", Q(" ")}, {"ansiGraphics", "0"}, {"minutesLeft", "0"}}},
    {"dorinfo/SynchronetBBS-sbbs-DORINFO1.DEF",
     "DORINFO1.DEF",
     ReadDorinfo,
     kUnix,
     {{"userName", Q("TEST USER")},
      {"userAlias", Q("TEST USER")},
      {"userCity", Q("UNKNOWN LOCATION")},
      {"securityLevel", "10"}}},
    {"dorinfo/verta1878-OpenOLMS-DORINFO1.DEF",
     "DORINFO1.DEF",
     ReadDorinfo,
     kUnix,
     {{"userName", Q("PETE ROCCA")},
      {"userAlias", Q("PETE ROCCA")},
      {"userCity", Q("LONDON             ON CAN")},
      {"ansiGraphics", "0"},
      {"securityLevel", "-1"},
      {"minutesLeft", "599"}}},
    {"dorinfo/greenm01-esterian_conquest-DORINFO1.DEF",
     "DORINFO1.DEF",
     ReadDorinfo,
     kUnix,
     {{"comPort", "1"},
      {"baudRate", "19200"},
      {"userName", Q("HANNIBAL Player")},
      {"userAlias", Q("HANNIBAL Player")},
      {"userCity", Q("Orlando, FL")},
      {"securityLevel", "100"},
      {"minutesLeft", "9000"}}},

    // ---- CALLINFO.BBS ----
    // Code 6 is not in the table: the rate stays as it was.
    {"callinfo/sbbs-CALLINFO.BBS",
     "CALLINFO.BBS",
     ReadCallinfo,
     kDos,
     {{"userName", Q("Ada Lovelace")},
      {"userAlias", Q("Ada Lovelace")},
      {"userCity", Q("London, UK")},
      {"securityLevel", "77"},
      {"minutesLeft", "42"},
      {"userPhone", Q("555-0199")},
      {"comPort", "2"},
      {"nodeNumber", "3"}}},
    // Lines 17 to 30 are one DOS line; there is no line 33, so the call counts as corrected.
    {"callinfo/wwiv-callinfo.bbs",
     "callinfo.bbs",
     ReadCallinfo,
     kDos,
     {{"userName", Q("Ada Lovelace")},
      {"userAlias", Q("Ada Lovelace")},
      {"baudRate", "9600"},
      {"userCity", Q(" ")},
      {"securityLevel", "77"},
      {"minutesLeft", "41"},
      {"userPhone",
       Q("555-0199\n12/21/26 00:01\nEXPERT\nN\n12/21/26\n12\n25\n1\n0\n0\n8N1\nREMOTE\n2\n"
         "12/10/15")},
      {"errorCorrected", "1"},
      {"nodeNumber", "0"}}},
    {"callinfo/wwiv-callinfo.bbs",
     "callinfo.bbs",
     ReadCallinfo,
     kUnix,
     {{"userName", Q("Ada Lovelace")},
      {"userAlias", Q("Ada Lovelace")},
      {"baudRate", "9600"},
      {"userCity", Q(" ")},
      {"securityLevel", "77"},
      {"minutesLeft", "41"},
      {"userPhone", Q("555-0199")},
      {"errorCorrected", "1"},
      {"nodeNumber", "0"}}},
    // An empty security line: the minutes then come from "COLOR".
    {"callinfo/enigma-branch-CALLINFO.BBS",
     "CALLINFO.BBS",
     ReadCallinfo,
     kUnix,
     {},
     "ERROR reading from file: ",
     "CALLINFO.BBS!"},

    // ---- SFDOORS.DAT ----
    {"sfdoors/sbbs-SFDOORS.DAT",
     "SFDOORS.DAT",
     ReadSfdoors,
     kDos,
     {{"userName", Q("Ada Lovelace")},
      {"userAlias", Q("Ada Lovelace")},
      {"baudRate", "38400"},
      {"comPort", "2"},
      {"minutesLeft", "42"},
      {"securityLevel", "77"},
      {"nodeNumber", "3"}}},

    // ---- CHAIN.TXT ----
    {"chaintxt/Reynolds-Beta-Dominion-CHAIN.TXT",
     "CHAIN.TXT",
     ReadChainTxt,
     kDos,
     {{"userAlias", Q("ANTONIN ARTAUD")},
      {"userName", Q("MARK S. ATKINSON")},
      {"securityLevel", "90"},
      {"minutesLeft", "37"},
      {"baudRate", "2400"},
      {"comPort", "1"}}},
    {"chaintxt/greenm01-esterian_conquest-v1.5-CHAIN.TXT",
     "CHAIN.TXT",
     ReadChainTxt,
     kDos,
     {{"userAlias", Q("Sysop")},
      {"userName", Q("Sysop")},
      {"securityLevel", "25"},
      {"baudRate", "115200"},
      {"comPort", "1"}}},
    {"chaintxt/sbbs-CHAIN.TXT",
     "CHAIN.TXT",
     ReadChainTxt,
     kDos,
     {{"userAlias", Q("ADA LOVELACE")},
      {"userName", Q("ADA LOVELACE")},
      {"securityLevel", "77"},
      {"minutesLeft", "42"},
      {"baudRate", "38400"},
      {"comPort", "2"}}},
    // Only line 20 ends in CR: the first DOS line holds lines 1 to 20.
    {"chaintxt/wwiv-chain.txt",
     "chain.txt",
     ReadChainTxt,
     kDos,
     {{"userAlias", Q("2\nAnalytical Engine BBS\nCharles Babbage\n47363\n600\n0\n0\n0\n0\n8N1\n"
                      "38400\n0\nN\nN\nN\n0\n0\n")},
      {"ansiGraphics", "0"},
      {"minutesLeft", "0"}}},
    {"chaintxt/wwiv-chain.txt",
     "chain.txt",
     ReadChainTxt,
     kUnix,
     {{"userAlias", Q("COUNTESS")},
      {"userName", Q("Ada Lovelace")},
      {"securityLevel", "77"},
      {"minutesLeft", "42"},
      {"baudRate", "38400"},
      {"comPort", "2"}}},
    {"chaintxt/enigma-branch-CHAIN.TXT",
     "CHAIN.TXT",
     ReadChainTxt,
     kDos,
     {{"ansiGraphics", "0"}, {"minutesLeft", "0"}}},
    // An empty security line shifts the seconds onto a path.
    {"chaintxt/enigma-branch-CHAIN.TXT",
     "CHAIN.TXT",
     ReadChainTxt,
     kUnix,
     {},
     "ERROR reading from file: ",
     "CHAIN.TXT!"},

    // ---- DOOR32.SYS ----
    {"door32/robbiew-godoors-door32.sys",
     "door32.sys",
     ReadDoor32,
     kUnix,
     {{"comPort", "1"},
      {"baudRate", "38400"},
      {"userName", Q("Robbie Whiting")},
      {"userAlias", Q("aLPHA")},
      {"securityLevel", "100"},
      {"minutesLeft", "90"},
      {"ansiGraphics", "0"},
      {"nodeNumber", "0"}}},
    {"door32/robbiew-bbs-sabacc-door32.sys",
     "door32.sys",
     ReadDoor32,
     kUnix,
     {{"comPort", "1"},
      {"baudRate", "38400"},
      {"userName", Q("Test Player")},
      {"userAlias", Q("TestUser")},
      {"securityLevel", "100"},
      {"minutesLeft", "90"},
      {"ansiGraphics", "1"},
      {"nodeNumber", "1"}}},
    {"door32/greenm01-ec2game-door32.sys",
     "door32.sys",
     ReadDoor32,
     kUnix,
     {{"comPort", "1"},
      {"baudRate", "38400"},
      {"userName", Q("Mason Green")},
      {"userAlias", Q("Zzzzrrr")},
      {"securityLevel", "100"},
      {"minutesLeft", "90"},
      {"ansiGraphics", "1"},
      {"nodeNumber", "0"}}},
    // Comm type 0: a local call, whatever the rate says.
    {"door32/robbiew-ghostnet-app-door32.sys",
     "door32.sys",
     ReadDoor32,
     kUnix,
     {{"userName", Q("James Coyle")},
      {"userAlias", Q("g00r00")},
      {"securityLevel", "255"},
      {"minutesLeft", "58"},
      {"ansiGraphics", "1"},
      {"nodeNumber", "1"}}},
    {"door32/robbiew-mg_advent-door32.sys",
     "door32.sys",
     ReadDoor32,
     kUnix,
     {{"userName", Q("Robbie Whiting")},
      {"userAlias", Q("aLPHA")},
      {"securityLevel", "100"},
      {"minutesLeft", "90"},
      {"ansiGraphics", "1"},
      {"nodeNumber", "1"}}},
    {"door32/robbiew-mg_advent-test_door32.sys",
     "door32.sys",
     ReadDoor32,
     kUnix,
     {{"comPort", "1"},
      {"baudRate", "38400"},
      {"userName", Q("John Smith")},
      {"userAlias", Q("JohnS")},
      {"securityLevel", "255"},
      {"minutesLeft", "60"},
      {"ansiGraphics", "1"},
      {"nodeNumber", "1"}}},
    {"door32/greenm01-esterian_conquest-DOOR32.SYS",
     "DOOR32.SYS",
     ReadDoor32,
     kUnix,
     {{"comPort", "1"},
      {"baudRate", "38400"},
      {"userName", Q("Mason Green")},
      {"userAlias", Q("mag")},
      {"securityLevel", "10"},
      {"minutesLeft", "44"},
      {"ansiGraphics", "1"},
      {"nodeNumber", "1"}}},
    // Handle -1 names no descriptor; the line is then DOOR_COM1's.
    {"door32/enigma-door32.sys",
     "door32.sys",
     ReadDoor32,
     kDos,
     {{"comPort", "1"},
      {"baudRate", "115200"},
      {"userName", Q("Ada Lovelace")},
      {"userAlias", Q("Countess")},
      {"securityLevel", "30"},
      {"minutesLeft", "546"},
      {"ansiGraphics", "1"},
      {"nodeNumber", "3"}}},
    // Ten lines: the empty node line is the end of the file.
    {"door32/enigma-branch-door32.sys",
     "door32.sys",
     ReadDoor32,
     kUnix,
     {{"comPort", "1"},
      {"baudRate", "19200"},
      {"userName", Q("Ada Lovelace")},
      {"userAlias", Q("Countess")},
      {"securityLevel", "1"},
      {"minutesLeft", "999"},
      {"ansiGraphics", "1"},
      {"nodeNumber", "0"}}},
    // Seconds on line 9, kept as written (doorinfo warns); WWIV writes comm type 0 off Windows.
    {"door32/wwiv-door32.sys",
     "door32.sys",
     ReadDoor32,
     kUnix,
     {{"userName", Q("Ada Lovelace")},
      {"userAlias", Q("COUNTESS")},
      {"securityLevel", "77"},
      {"minutesLeft", "2460"},
      {"ansiGraphics", "1"},
      {"nodeNumber", "3"}}},
    // Under DOS rules the LF-only file is one line: comm type 0 and nothing else.
    {"door32/wwiv-door32.sys",
     "door32.sys",
     ReadDoor32,
     kDos,
     {{"minutesLeft", "0"}, {"ansiGraphics", "0"}, {"nodeNumber", "0"}}},
    // WWIV on Linux writes comm type 0 with the caller on a socket or a pty: the sysop names
    // the line in DOOR_COM1, and the caller is on COM1 at the file's rate.
    {"door32/wwiv-door32.sys",
     "door32.sys",
     ReadDoor32,
     kUnix,
     {{"comPort", "1"},
      {"baudRate", "38400"},
      {"userName", Q("Ada Lovelace")},
      {"userAlias", Q("COUNTESS")},
      {"securityLevel", "77"},
      {"minutesLeft", "2460"},
      {"ansiGraphics", "1"},
      {"nodeNumber", "3"}},
     nullptr,
     nullptr,
     "fd:6"},
    // The one line DOS rules see gives no rate: a caller on DOOR_COM1 gets 38400.
    {"door32/wwiv-door32.sys",
     "door32.sys",
     ReadDoor32,
     kDos,
     {{"comPort", "1"},
      {"baudRate", "38400"},
      {"minutesLeft", "0"},
      {"ansiGraphics", "0"},
      {"nodeNumber", "0"}},
     nullptr,
     nullptr,
     "stdio"},
    // Mystic's example, comm type 0 and a rate: with DOOR_COM1, that rate.
    {"door32/robbiew-mg_advent-door32.sys",
     "door32.sys",
     ReadDoor32,
     kUnix,
     {{"comPort", "1"},
      {"baudRate", "67600"},
      {"userName", Q("Robbie Whiting")},
      {"userAlias", Q("aLPHA")},
      {"securityLevel", "100"},
      {"minutesLeft", "90"},
      {"ansiGraphics", "1"},
      {"nodeNumber", "1"}},
     nullptr,
     nullptr,
     "stdio"},

    // ---- TRIBBS.SYS ----
    {"tribbs/sbbs-TRIBBS.SYS",
     "TRIBBS.SYS",
     ReadTribbs,
     kDos,
     {{"userName", Q("Ada Lovelace")},
      {"securityLevel", "77"},
      {"minutesLeft", "42"},
      {"nodeNumber", "3"},
      {"comPort", "2"},
      {"baudRate", "38400"},
      {"errorCorrected", "1"},
      {"userAlias", Q("Countess")}}},
    {"tribbs/enigma-branch-TRIBBS.SYS",
     "TRIBBS.SYS",
     ReadTribbs,
     kDos,
     {{"ansiGraphics", "0"}, {"minutesLeft", "0"}, {"nodeNumber", "0"}}},
    {"tribbs/enigma-branch-TRIBBS.SYS",
     "TRIBBS.SYS",
     ReadTribbs,
     kUnix,
     {},
     "ERROR reading from file: ",
     "TRIBBS.SYS!"},
};

// The handles in these files are not this process's descriptors: the line is not opened.
class RealDropFile : public DropFileReadOnlyTest, public ::testing::WithParamInterface<RealCase> {
 protected:
  void ExpectReadAsCaseSays(const RealCase& c);
};

TEST_P(RealDropFile, ReadsAsTheRulesSay) {
  const RealCase& c = GetParam();
  WriteFixture(c.dropName, std::string("real/") + c.fixture);
  setenv("DOOR_TEXT", c.rule == kUnix ? "unix" : "dos", 1);
  ExpectReadAsCaseSays(c);
}

// Without DOOR_TEXT, a file whose first line end is a bare LF reads as its Linux case, any other
// as its DOS case: each fixture is checked against the case of the rule its first line end picks.
class RealDropFileAutomatic : public RealDropFile {};

TEST_P(RealDropFileAutomatic, AutomaticRuleFollowsTheFirstLineEnd) {
  const RealCase& c = GetParam();
  WriteFixture(c.dropName, std::string("real/") + c.fixture);
  ExpectReadAsCaseSays(c);
}

void RealDropFile::ExpectReadAsCaseSays(const RealCase& c) {
  auto initial = drop_test::FieldLines(door);
  if (c.doorCom1) setenv("DOOR_COM1", c.doorCom1, 1);
  host::ForgetLineSettings();
  auto run = Run(c.reader);
  unsetenv("DOOR_COM1");
  host::ForgetLineSettings();
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.exitHookRuns, 1);
  if (c.report) {
    EXPECT_FALSE(run.returned);
    EXPECT_EQ(run.console, drop_test::Failure(c.report + Shown() + c.reportEnd));
    return;
  }
  EXPECT_TRUE(run.returned) << run.console;
  EXPECT_EQ(run.console, "");
  auto now = drop_test::FieldLines(door);
  std::map<std::string, std::string> expected = initial;
  for (auto& [name, value] : c.fields) expected[name] = value;
  for (auto& [name, value] : now) EXPECT_EQ(value, expected[name]) << name;
}

std::string CaseName(const ::testing::TestParamInfo<RealCase>& info) {
  std::string name;
  for (const char* p = info.param.fixture; *p; ++p)
    name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  name += info.param.rule == kUnix ? "_unix" : "_dos";
  return info.param.doorCom1 ? name + "_with_DOOR_COM1" : name;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RealDropFile, ::testing::ValuesIn(kCases), CaseName);

// The cases whose rule is the one the fixture's first line end picks.
std::vector<RealCase> CasesOfTheirOwnRule() {
  std::vector<RealCase> own;
  for (const RealCase& c : kCases) {
    std::string bytes =
        testing_support::ReadWholeFile(std::string(QUENLOW_TEST_DATA) + "/real/" + c.fixture);
    std::size_t end = bytes.find_first_of("\r\n");
    bool lfFirst = end != std::string::npos && bytes[end] == '\n';
    if (lfFirst == (c.rule == kUnix)) own.push_back(c);
  }
  return own;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RealDropFileAutomatic,
                         ::testing::ValuesIn(CasesOfTheirOwnRule()), CaseName);

// PCBOARD.SYS as two BBS packages write it, beside a USERS file of 400-byte records whose
// record 7 is the caller (neither package writes one).
class RealPcboard : public DropFileTest {
 protected:
  void WriteUsers() {
    std::string users(7 * 400, ' ');
    std::size_t r = 6 * 400;
    users.replace(r + 25, 10, "London, UK");
    users.replace(r + 61, 8, "555-0199");
    users[r + 107] = 77;
    Write("USERS", users);
  }
};

TEST_F(RealPcboard, Synchronet) {
  WriteFixture("PCBOARD.SYS", "real/pcboard/sbbs-PCBOARD.SYS");
  WriteUsers();
  ASSERT_TRUE(Run(ReadPcboard).returned);
  EXPECT_EQ(door.errorCorrected, 1);
  EXPECT_EQ(door.ansiGraphics, 1);
  EXPECT_EQ(door.baudRate, 38400);
  EXPECT_EQ(door.userName, "Ada Lovelace");
  EXPECT_EQ(door.userAlias, "Ada Lovelace");
  EXPECT_EQ(door.minutesLeft, 42);
  EXPECT_EQ(door.nodeNumber, 3);
  EXPECT_EQ(door.comPort, 1);  // the writer never sets the port byte
  EXPECT_EQ(door.userCity, "London, UK");
  EXPECT_EQ(door.userPhone, "555-0199");
  EXPECT_EQ(door.securityLevel, 77);
}

TEST_F(RealPcboard, Wwiv) {
  WriteFixture("pcboard.sys", "real/pcboard/wwiv-pcboard.sys");
  WriteUsers();
  ASSERT_TRUE(Run(ReadPcboard).returned);
  EXPECT_EQ(door.baudRate, 0);  // "3840" and a zero byte is not a number
  EXPECT_EQ(door.userName.view(), std::string("COUNTESS") + std::string(17, '\0'));
  EXPECT_EQ(door.minutesLeft, 2520);  // the writer puts seconds there
  EXPECT_EQ(door.nodeNumber, 3);
  EXPECT_EQ(door.comPort, 2);
  EXPECT_EQ(door.errorCorrected, 1);
}

}  // namespace
