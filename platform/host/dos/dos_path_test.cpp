#include "platform/host/dos/dos_path.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/testing/temp_dir.h"

namespace {

using testing_support::TempDir;

class DosPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char buf[4096];
    oldCwd = getcwd(buf, sizeof buf);
    dir.MakeDir("Bbs/Doors");
    dir.Write("Bbs/Doors/Door.Sys", "x");
    dir.Write("Bbs/SFDOORS.DAT", "x");
    unsetenv("DOOR_DRIVE_C");
    unsetenv("DOOR_DRIVE_D");
  }
  void TearDown() override {
    if (chdir(oldCwd.c_str()) != 0) ADD_FAILURE();
    unsetenv("DOOR_DRIVE_C");
    unsetenv("DOOR_DRIVE_D");
  }
  std::string Map(std::string_view name) {
    char out[dos::kHostPathMax];
    if (!dos::MapPath(name, out, sizeof out)) return "(unmapped)";
    return out;
  }
  TempDir dir;
  std::string oldCwd;
};

TEST_F(DosPathTest, NamesMatchWithoutRegardToCaseAndBothSeparators) {
  setenv("DOOR_DRIVE_D", dir.path().c_str(), 1);
  const std::string bbs = dir.path() + "/Bbs";
  struct {
    const char* dosName;
    std::string expected;
  } cases[] = {
      {"D:\\BBS\\DOORS\\DOOR.SYS", bbs + "/Doors/Door.Sys"},
      {"d:\\bbs\\doors\\door.sys", bbs + "/Doors/Door.Sys"},
      {"D:/bbs/DOORS/door.SYS", bbs + "/Doors/Door.Sys"},
      {"D:\\\\BBS\\\\sfdoors.dat", bbs + "/SFDOORS.DAT"},
      {"D:\\BBS\\.\\DOORS\\..\\sfdoors.dat", bbs + "/SFDOORS.DAT"},
      {"D:\\..\\..\\bbs\\sfdoors.dat", bbs + "/SFDOORS.DAT"},  // nothing above a drive's root
      {"D:\\BBS\\NEWFILE.TXT", bbs + "/NEWFILE.TXT"},          // a name that does not exist yet
      {"D:", dir.path()},
  };
  for (auto& c : cases) EXPECT_EQ(Map(c.dosName), c.expected) << c.dosName;
}

TEST_F(DosPathTest, DriveLettersNeedAMappingExceptC) {
  EXPECT_EQ(Map("D:\\X"), "(unmapped)");
  EXPECT_EQ(Map("1:\\X"), "(unmapped)");
  EXPECT_EQ(Map("C:\\tmp"), "/tmp");  // C defaults to /
  setenv("DOOR_DRIVE_C", (dir.path() + "/").c_str(), 1);
  EXPECT_EQ(Map("C:\\bbs\\sfdoors.dat"), dir.path() + "/Bbs/SFDOORS.DAT");
}

TEST_F(DosPathTest, PathsWithoutDriveStartAtTheCurrentDrive) {
  setenv("DOOR_DRIVE_C", dir.path().c_str(), 1);
  ASSERT_EQ(chdir((dir.path() + "/Bbs").c_str()), 0);
  EXPECT_EQ(dos::DriveOfWorkingDirectory(), 2);
  EXPECT_EQ(Map("sfdoors.dat"), dir.path() + "/Bbs/SFDOORS.DAT");
  EXPECT_EQ(Map("doors\\door.sys"), dir.path() + "/Bbs/Doors/Door.Sys");
  EXPECT_EQ(Map("\\SFDOORS.DAT"), dir.path() + "/SFDOORS.DAT");  // root of the drive
  EXPECT_EQ(Map("\\bbs\\sfdoors.dat"), dir.path() + "/Bbs/SFDOORS.DAT");
}

TEST_F(DosPathTest, AFullNameIsCutTo79Characters) {
  setenv("DOOR_DRIVE_D", dir.path().c_str(), 1);
  std::string name = "D:\\BBS\\" + std::string(72, 'A');  // 79 characters
  std::string longer = name + "BCDEF";
  EXPECT_EQ(name.size(), 79u);
  EXPECT_EQ(Map(longer), dir.path() + "/Bbs/" + std::string(72, 'A'));
}

}  // namespace
