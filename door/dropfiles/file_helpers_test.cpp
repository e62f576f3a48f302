#include "door/dropfiles/file_helpers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/dos.h"
#include "platform/testing/temp_dir.h"

namespace {

TEST(FileExists, NeedsAFileThatOpensForReadingAndWriting) {
  dos::ResetDosForTest();
  testing_support::TempDir dir;
  std::string plain = dir.Write("DOOR.SYS", "x");
  std::string empty = dir.Write("empty.sys", "");
  std::string readOnly = dir.Write("ro.sys", "x");
  chmod(readOnly.c_str(), 0444);
  std::string sub = dir.MakeDir("folder");

  EXPECT_TRUE(FileExists(plain));
  EXPECT_TRUE(FileExists(dir.path() + "/door.sys"));  // names match without regard to case
  EXPECT_TRUE(FileExists(empty));
  EXPECT_FALSE(FileExists(readOnly));
  EXPECT_FALSE(FileExists(sub));
  EXPECT_EQ(dos::LastOpenFailure().trouble, dos::OpenTrouble::kNotAFile);
  EXPECT_EQ(dos::LastOpenFailure().reason, "a directory");
  // A FIFO nobody writes to does not hold the question; a device is no file either.
  std::string fifo = dir.path() + "/fifo.sys";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(FileExists(fifo));
  EXPECT_EQ(dos::LastOpenFailure().reason, "not a regular file (a FIFO)");
  EXPECT_FALSE(FileExists("/dev/null"));
  EXPECT_EQ(dos::LastOpenFailure().reason, "not a regular file (a character device)");
  EXPECT_FALSE(FileExists(dir.path() + "/missing"));
  EXPECT_FALSE(FileExists(""));
  EXPECT_EQ(dos::IoResult(), 0);  // no code is left pending

  // A code pending from before is cleared and does not decide the answer.
  dos::SetIoError(dos::kDiskReadError);
  EXPECT_TRUE(FileExists(plain));
  EXPECT_EQ(dos::IoResult(), 0);
}

}  // namespace
