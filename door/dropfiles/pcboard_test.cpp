#include <gtest/gtest.h>

#include <cstring>

#include "door/dropfiles/drop_names.h"
#include "door/dropfiles/dropfiles.h"
#include "door/dropfiles/pcboard_records.h"
#include "testing/drop_test_support.h"

namespace {

using drop_test::DropFileTest;

void Put(std::string& rec, std::size_t at, std::string_view bytes) {
  rec.replace(at, bytes.size(), bytes);
}
void Put16(std::string& rec, std::size_t at, int v) {
  rec[at] = static_cast<char>(v & 0xFF);
  rec[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

std::string CallRecord(int userRecord = 2) {
  std::string r(128, ' ');
  Put(r, 0, "-1 0 -1 0 ");  // bytes 0-9, not read
  Put(r, kCallErrorCorrected, "1");
  Put(r, kCallGraphics, "Y");
  Put(r, kCallRate, "38400");
  Put16(r, kCallRecordNumber, userRecord);
  Put(r, kCallName, "Ada Lovelace             ");
  Put16(r, kCallMinutesLeft, 42);
  r[kCallNode] = 3;
  r[kCallPort] = '2';
  return r;
}

std::string UserRecord(std::string_view city, std::string_view phone, unsigned char security) {
  std::string r(400, ' ');
  Put(r, 0, "ADA LOVELACE");
  Put(r, kUserCity, city);
  Put(r, kUserPhone, phone);
  r[kUserSecurity] = static_cast<char>(security);
  return r;
}

// Record 1 is someone else; record 2 the caller; record 3 another.
std::string Users() {
  return UserRecord("Elsewhere", "000-0000", 10) + UserRecord("London, UK", "555-0199", 77) +
         UserRecord("Nowhere", "111-1111", 20);
}

class Pcboard : public DropFileTest {
 protected:
  void WriteBoth(const std::string& call, const std::string& users) {
    Write("PCBOARD.SYS", call);
    Write("USERS", users);
  }
};

TEST_F(Pcboard, CompleteRecordsFillAllElevenFields) {
  WriteBoth(CallRecord() + std::string(16, 'E'), Users());
  auto written = FieldsWritten(ReadPcboard);
  EXPECT_EQ(written, (std::set<std::string>{"comPort", "errorCorrected", "nodeNumber", "baudRate",
                                            "userName", "userAlias", "userCity", "ansiGraphics",
                                            "securityLevel", "minutesLeft", "userPhone"}));
  EXPECT_EQ(door.comPort, 2);
  EXPECT_EQ(door.errorCorrected, 1);
  EXPECT_EQ(door.nodeNumber, 3);
  EXPECT_EQ(door.baudRate, 38400);
  EXPECT_EQ(door.userName, "Ada Lovelace");
  EXPECT_EQ(door.userAlias, "Ada Lovelace");
  EXPECT_EQ(door.userCity, "London, UK");
  EXPECT_EQ(door.ansiGraphics, 1);
  EXPECT_EQ(door.securityLevel, 77);
  EXPECT_EQ(door.minutesLeft, 42);
  EXPECT_EQ(door.userPhone, "555-0199");
}

TEST_F(Pcboard, RecordNumberPicksTheUserRecord) {
  WriteBoth(CallRecord(1), Users());
  ASSERT_TRUE(Run(ReadPcboard).returned);
  EXPECT_EQ(door.userCity, "Elsewhere");
  EXPECT_EQ(door.securityLevel, 10);
  WriteBoth(CallRecord(3), Users());
  ASSERT_TRUE(Run(ReadPcboard).returned);
  EXPECT_EQ(door.userCity, "Nowhere");
  EXPECT_EQ(door.userPhone, "111-1111");
}

TEST_F(Pcboard, RateField) {
  struct Case {
    std::string_view field;
    std::int32_t rate;
  } cases[] = {{"     ", 0},
               {"FAST ", 0},
               {" 2400", 2400},
               {"2400 ", 2400},
               {"$FF  ", 255},
               {"-300 ", -300},
               {std::string_view("3840\0", 5), 0},
               {"24 00", 0}};
  for (const Case& c : cases) {
    std::string call = CallRecord();
    Put(call, kCallRate, c.field);
    WriteBoth(call, Users());
    door.baudRate = -5;
    ASSERT_TRUE(Run(ReadPcboard).returned);
    EXPECT_EQ(door.baudRate, c.rate) << '"' << c.field << '"';
  }
}

TEST_F(Pcboard, NameField) {
  struct Case {
    std::string_view field, name;
  } cases[] = {
      {"                         ", ""},
      {"  Ada  Lovelace          ", "Ada  Lovelace"},
      {std::string_view("COUNTESS\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 25),
       std::string_view("COUNTESS\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 25)},
  };
  for (const Case& c : cases) {
    std::string call = CallRecord();
    Put(call, kCallName, c.field);
    WriteBoth(call, Users());
    ASSERT_TRUE(Run(ReadPcboard).returned);
    EXPECT_EQ(door.userName.view(), c.name);
    EXPECT_EQ(door.userAlias.view(), c.name);
  }
}

TEST_F(Pcboard, FlagAndNumberBytes) {
  std::string call = CallRecord();
  call[kCallErrorCorrected] = '0';
  call[kCallGraphics] = 'y';
  call[kCallPort] = ' ';
  call[kCallNode] = static_cast<char>(200);
  Put16(call, kCallMinutesLeft, 0xFFFF);
  std::string users = Users();
  users[400 + kUserSecurity] = static_cast<char>(255);
  WriteBoth(call, users);
  door.errorCorrected = 1;
  ASSERT_TRUE(Run(ReadPcboard).returned);
  EXPECT_EQ(door.errorCorrected, 0);  // always assigned
  EXPECT_EQ(door.ansiGraphics, 0);
  EXPECT_EQ(door.comPort, -16);  // a blank, minus 48
  EXPECT_EQ(door.nodeNumber, 200);
  EXPECT_EQ(door.securityLevel, 255);
  EXPECT_EQ(door.minutesLeft, -1);
}

TEST_F(Pcboard, PortDigitZero) {
  std::string call = CallRecord();
  call[kCallPort] = '0';
  WriteBoth(call, Users());
  ASSERT_TRUE(Run(ReadPcboard).returned);
  EXPECT_EQ(door.comPort, 0);
}

TEST_F(Pcboard, CallRecordOf127BytesIsReportCAndChangesNothing) {
  WriteBoth(CallRecord().substr(0, 127), Users());
  auto before = drop_test::FieldLines(door);
  ExpectReport(ReadPcboard, "ERROR reading from file: " + Shown() + "PCBOARD.SYS!");
  EXPECT_TRUE(drop_test::ChangedFields(before, door).empty());
}

TEST_F(Pcboard, UserRecordNumbersThatNameNoRecordAreReportC) {
  for (int n : {0, -1, -32768, 4, 32767}) {
    WriteBoth(CallRecord(n), Users());
    auto before = drop_test::FieldLines(door);
    ExpectReport(ReadPcboard, "ERROR reading from file: " + Shown() + "USERS!");
    EXPECT_TRUE(drop_test::ChangedFields(before, door).empty()) << n;
  }
}

TEST_F(Pcboard, UsersOf399BytesIsReportC) {
  WriteBoth(CallRecord(1), Users().substr(0, 399));
  ExpectReport(ReadPcboard, "ERROR reading from file: " + Shown() + "USERS!");
}

TEST_F(Pcboard, RecordPartlyBeyondTheEndIsReportC) {
  WriteBoth(CallRecord(2), Users().substr(0, 799));
  ExpectReport(ReadPcboard, "ERROR reading from file: " + Shown() + "USERS!");
}

TEST_F(Pcboard, MissingFilesAreReportATheCallRecordFirst) {
  ExpectReport(ReadPcboard, "ERROR: " + Shown() + "PCBOARD.SYS not found!");
  Write("USERS", Users());
  ExpectReport(ReadPcboard, "ERROR: " + Shown() + "PCBOARD.SYS not found!");
  Write("PCBOARD.SYS", CallRecord());
  unlink((dir.path() + "/USERS").c_str());
  ExpectReport(ReadPcboard, "ERROR: " + Shown() + "USERS not found!");
}

TEST_F(Pcboard, ReadOnlyUsersIsReportAWithTheReason) {
  WriteBoth(CallRecord(), Users());
  MakeReadOnly("USERS");
  chmod((dir.path() + "/PCBOARD.SYS").c_str(), 0666);  // writable for whoever runs the reader
  ExpectReport(ReadPcboard, NotWritable("USERS"), true);
  // Writable by its owner only, run as another user: readable, not writable, the same report.
  chmod((dir.path() + "/USERS").c_str(), 0644);
  if (geteuid() == 0) ExpectReport(ReadPcboard, NotWritable("USERS"), true);
}

// The existence test asks for "USERS" and the open for "users": two files that differ only in
// case tell the two apart, which shows report B.
TEST_F(Pcboard, UsersThatCannotBeOpenedIsReportB) {
  WriteBoth(CallRecord(), Users());
  dir.MakeDir("users");
  ExpectReport(ReadPcboard, "ERROR opening file:  " + Shown() + "USERS!");
}

TEST_F(Pcboard, CallRecordThatCannotBeOpenedIsReportB) {
  // The test and the open use the same name here, so only the report's text can be shown.
  auto run = testing_support::RunAsDoor([] { ReportOpenFailed(kPcboardSysFile.shownName); });
  EXPECT_EQ(run.exitHookRuns, 1);
  EXPECT_EQ(run.console, drop_test::Failure("ERROR opening file:  " + Shown() + "PCBOARD.SYS!"));
}

TEST_F(Pcboard, SynchronetUsersSysIsNotAUsersFile) {
  WriteFixture("PCBOARD.SYS", "real/pcboard/sbbs-PCBOARD.SYS");
  WriteFixture("USERS.SYS", "real/pcboard/sbbs-USERS.SYS");
  ExpectReport(ReadPcboard, "ERROR: " + Shown() + "USERS not found!");
}

}  // namespace
