// Files shared by every node: the names they are opened by, the record locks between opens and
// processes, a record written whole or not at all, and the system's reasons for failures.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "platform/dos.h"
#include "platform/testing/reset_all.h"
#include "platform/testing/temp_dir.h"

namespace {

using testing_support::ReadWholeFile;

// Gives each test its own temporary folder, reachable both by Linux path through Path and by DOS
// name as drive Q:. The drive mapping and the lock wait are process-wide, so they are set up and
// undone around every test.
class SharedFileService : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::ResetAll();
    setenv("DOOR_DRIVE_Q", dir.path().c_str(), 1);
    // Drive R: has to stay without a folder, since FailuresSayWhy expects the "is not set" reason
    // for it.
    unsetenv("DOOR_DRIVE_R");
  }
  void TearDown() override {
    // ShareLock uses this value only when it is above 0, so zero brings back the normal wait of
    // kShareLockWaitMs.
    dos::SetShareLockWaitForTest(0);
    unsetenv("DOOR_DRIVE_Q");
    testing_support::ResetAll();
  }
  std::string Path(const std::string& name) const { return dir.path() + "/" + name; }
  bool Append(dos::SharedFile& f, const std::string& bytes) {
    return dos::ShareAppend(f, bytes.data(), static_cast<int>(bytes.size()));
  }
  testing_support::TempDir dir;
};

TEST_F(SharedFileService, AppendingCreatesTheFileWithTheUmasksMode) {
  // ShareOpen creates with mode 0644, and the umask clears bits from that: 0644 without 027 leaves
  // the 0640 expected below. The umask belongs to the whole process, so it is put back right after
  // the open.
  mode_t old = umask(027);
  dos::SharedFile f;
  ASSERT_TRUE(dos::ShareOpen(f, Str255(Path("wall.txt")), dos::ShareMode::kAppend))
      << f.reason.str();
  umask(old);
  ASSERT_TRUE(dos::ShareLock(f, true));
  EXPECT_TRUE(Append(f, "one\r\n"));
  EXPECT_TRUE(Append(f, "two\r\n"));
  dos::ShareUnlock(f);
  dos::ShareClose(f);
  struct stat st;
  ASSERT_EQ(stat(Path("wall.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(ReadWholeFile(Path("wall.txt")), "one\r\ntwo\r\n");
}

TEST_F(SharedFileService, NamesAreLinuxPathsOrDosNames) {
  dir.Write("Doors/WALL.TXT", "x\n");
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // The last two names carry no drive, so they are resolved from the working directory, which must
  // be the folder holding Doors.
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  // None of these begins with '/', so all four go through MapPath, including the last, which looks
  // like a Linux path. They differ in letter case and slash direction but must reach the same
  // two-byte file.
  const char* names[] = {"Q:\\DOORS\\wall.txt", "q:/doors/WALL.TXT", "DOORS\\WALL.TXT",
                         "Doors/WALL.TXT"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    dos::SharedFile f;
    ASSERT_TRUE(dos::ShareOpen(f, name, dos::ShareMode::kRead)) << f.reason.str();
    std::int64_t size = 0;
    EXPECT_TRUE(dos::ShareSize(f, size));
    EXPECT_EQ(size, 2);
    dos::ShareClose(f);
  }
  ASSERT_EQ(chdir(cwd), 0);
}

// One open that must fail, with the exact reason expected. The missing flag is true only when the
// folder exists and the file in it does not, so a caller can tell an absent file from a wrong
// path.
struct OpenFailure {
  const char* name;
  std::string path;
  dos::ShareMode mode;
  const char* reason;
  bool missing;
};

TEST_F(SharedFileService, FailuresSayWhy) {
  dir.MakeDir("folder");
  // The two folder cases fail at different steps: opening for append is refused by open itself,
  // while opening for reading succeeds and is then turned down by the file type check. The long
  // name is 80 bytes, one over the DOS limit of 79, which applies only to names that do not start
  // with '/'.
  const OpenFailure cases[] = {
      {"missing file", Path("none.txt"), dos::ShareMode::kRead, "No such file or directory", true},
      {"missing folder", Path("nowhere/wall.txt"), dos::ShareMode::kAppend,
       "its folder does not exist", false},
      {"missing folder, reading", Path("nowhere/wall.txt"), dos::ShareMode::kRead,
       "its folder does not exist", false},
      {"a folder", Path("folder"), dos::ShareMode::kAppend, "Is a directory", false},
      {"a folder, reading", Path("folder"), dos::ShareMode::kRead, "Is a directory", false},
      {"no drive", "R:\\WALL.TXT", dos::ShareMode::kAppend,
       "drive R: has no folder (DOOR_DRIVE_R is not set)", false},
      {"no name", "", dos::ShareMode::kAppend, "no file name given", false},
      {"a DOS name too long", std::string(80, 'a'), dos::ShareMode::kAppend, "File name too long",
       false},
  };
  for (const OpenFailure& c : cases) {
    SCOPED_TRACE(c.name);
    dos::SharedFile f;
    EXPECT_FALSE(dos::ShareOpen(f, Str255(c.path), c.mode));
    EXPECT_FALSE(f.open);
    EXPECT_EQ(f.reason, c.reason);
    EXPECT_EQ(f.missing, c.missing);
  }
}

TEST_F(SharedFileService, AFullDiskFailsTheRecord) {
  dos::SharedFile f;
  // A character device passes ShareOpen, which refuses only folders, pipes and sockets. Every
  // write to this one fails with ENOSPC, so nothing has been written and ShareAppend has nothing
  // to cut back.
  ASSERT_TRUE(dos::ShareOpen(f, "/dev/full", dos::ShareMode::kAppend)) << f.reason.str();
  ASSERT_TRUE(dos::ShareLock(f, true)) << f.reason.str();
  EXPECT_FALSE(Append(f, "a line\r\n"));
  EXPECT_EQ(f.reason, "No space left on device");
  dos::ShareClose(f);
}

// A record that stops part way (here the file-size limit, as a disk that fills in the middle of
// the write) is taken back out: no reader ever sees half a line.
TEST_F(SharedFileService, ARecordCutShortIsTakenBackOut) {
  std::string path = dir.Write("wall.txt", std::string(90, 'x') + "\r\n");
  // The size limit and the ignored signal would affect every later test, so they are confined to a
  // child process. Its exit code names the step that failed, and 0 means all went as expected.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // By default this signal kills the process at the limit; ignored, the write returns EFBIG
    // instead.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim {
      100, 100
    };
    if (setrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(2);
    dos::SharedFile f;
    if (!dos::ShareOpen(f, Str255(path), dos::ShareMode::kAppend)) _exit(3);
    if (!dos::ShareLock(f, true)) _exit(4);
    // The file holds 92 bytes and the limit is 100, so the first write takes 8 of the 20 bytes and
    // the next one fails. ShareAppend then truncates the file back to 92.
    std::string record(20, 'y');
    if (dos::ShareAppend(f, record.data(), 20)) _exit(5);
    _exit(f.reason == "File too large" ? 0 : 6);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadWholeFile(path), std::string(90, 'x') + "\r\n");
}

TEST_F(SharedFileService, AReadOnlyFileIsNotAppendedTo) {
  std::string path = dir.Write("wall.txt", "x\r\n");
  chmod(path.c_str(), 0444);
  // The child may run under another user, who needs search permission on the folder to reach the
  // file at all.
  chmod(dir.path().c_str(), 0755);
  // Root writes to any file: the append is tried as nobody then.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group is changed first, because after setuid the process no longer has the right to
    // change it.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
    dos::SharedFile f;
    if (dos::ShareOpen(f, Str255(path), dos::ShareMode::kAppend)) _exit(3);
    _exit(f.reason == "Permission denied" ? 0 : 4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // Reading it is fine.
  dos::SharedFile f;
  EXPECT_TRUE(dos::ShareOpen(f, Str255(path), dos::ShareMode::kRead)) << f.reason.str();
  // A shared lock needs only a descriptor open for reading, so it works on this file.
  EXPECT_TRUE(dos::ShareLock(f, false));
}

// The locks belong to each open of the file, so two opens in one program keep each other out as
// two nodes do; readers share.
TEST_F(SharedFileService, LocksKeepWritersApartAndLetReadersShare) {
  // Two of the lock attempts below are meant to run out of time; 30 ms keeps them short.
  dos::SetShareLockWaitForTest(30);
  std::string path = dir.Write("wall.txt", "");
  dos::SharedFile writer, reader1, reader2;
  ASSERT_TRUE(dos::ShareOpen(writer, Str255(path), dos::ShareMode::kAppend));
  ASSERT_TRUE(dos::ShareOpen(reader1, Str255(path), dos::ShareMode::kRead));
  ASSERT_TRUE(dos::ShareOpen(reader2, Str255(path), dos::ShareMode::kRead));
  EXPECT_TRUE(dos::ShareLock(reader1, false));
  EXPECT_TRUE(dos::ShareLock(reader2, false));
  EXPECT_FALSE(dos::ShareLock(writer, true));
  EXPECT_EQ(writer.reason, "another node keeps it locked");
  dos::ShareUnlock(reader1);
  dos::ShareClose(reader2);  // closing drops the lock too
  // Succeeds only if both shared locks are gone, one by unlocking and the other by closing.
  ASSERT_TRUE(dos::ShareLock(writer, true));
  EXPECT_FALSE(dos::ShareLock(reader1, false));
  dos::ShareUnlock(writer);
  EXPECT_TRUE(dos::ShareLock(reader1, false));
}

// Another process's lock: the wait lasts while it holds the lock, and ends once it lets go.
TEST_F(SharedFileService, AWriterWaitsForAnotherProcesssLock) {
  std::string path = dir.Write("wall.txt", "");
  // The pipes fix the order: the child reports that it holds the lock, and the parent opens the
  // file before telling it to go on.
  int toChild[2], fromChild[2];
  ASSERT_EQ(pipe(toChild), 0);
  ASSERT_EQ(pipe(fromChild), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dos::SharedFile f;
    if (!dos::ShareOpen(f, Str255(path), dos::ShareMode::kAppend) || !dos::ShareLock(f, true))
      _exit(2);
    char c = 'L';
    if (write(fromChild[1], &c, 1) != 1) _exit(3);
    if (read(toChild[0], &c, 1) != 1) _exit(4);
    usleep(50000);  // hold on a little after the parent has started its wait
    if (!dos::ShareAppend(f, "child\r\n", 7)) _exit(5);
    _exit(0);  // the end of the process drops its lock
  }
  char c;
  ASSERT_EQ(read(fromChild[0], &c, 1), 1);
  dos::SharedFile f;
  ASSERT_TRUE(dos::ShareOpen(f, Str255(path), dos::ShareMode::kAppend));
  ASSERT_EQ(write(toChild[1], "g", 1), 1);
  EXPECT_TRUE(dos::ShareLock(f, true)) << f.reason.str();
  EXPECT_TRUE(Append(f, "parent\r\n"));
  dos::ShareClose(f);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The child appends just before it exits, still holding the lock, so its line comes first only
  // if the parent really waited.
  EXPECT_EQ(ReadWholeFile(path), "child\r\nparent\r\n");
  for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]}) close(fd);
}

TEST_F(SharedFileService, ReadingAtOffsets) {
  std::string path = dir.Write("wall.txt", "0123456789");
  dos::SharedFile f;
  ASSERT_TRUE(dos::ShareOpen(f, Str255(path), dos::ShareMode::kRead));
  char buf[8];
  // Ten bytes less an offset of 6 leaves 4, so a read of 8 comes back short without being an
  // error. At offset 10, the end of the file, the count is 0, and -1 is kept for failures.
  EXPECT_EQ(dos::ShareReadAt(f, 6, buf, 8), 4);
  EXPECT_EQ(std::string(buf, 4), "6789");
  EXPECT_EQ(dos::ShareReadAt(f, 10, buf, 8), 0);
  dos::ShareClose(f);
  EXPECT_EQ(dos::ShareReadAt(f, 0, buf, 8), -1);
  EXPECT_EQ(f.reason, "Bad file descriptor");
}

}  // namespace
