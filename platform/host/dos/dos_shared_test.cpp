// Files shared by every node: the names they are opened by, the record locks between opens and
// processes, a record written whole or not at all, and the system's reasons for failures.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/dos.h"
#include "platform/host/process/signals.h"
#include "platform/testing/temp_dir.h"
#include "testing/reset_all.h"

namespace {

using testing_support::ReadWholeFile;

class SharedFileService : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::ResetAll();
    setenv("DOOR_DRIVE_Q", dir.path().c_str(), 1);
    unsetenv("DOOR_DRIVE_R");
  }
  void TearDown() override {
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
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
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

struct OpenFailure {
  const char* name;
  std::string path;
  dos::ShareMode mode;
  const char* reason;
  bool missing;
};

TEST_F(SharedFileService, FailuresSayWhy) {
  dir.MakeDir("folder");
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

// Runs `body` in a forked child and returns its exit code; -signal when a signal ended it.
template <typename Body>
int InChild(Body body) {
  pid_t child = fork();
  if (child < 0) return -1000;
  if (child == 0) _exit(body());
  int status = 0;
  if (waitpid(child, &status, 0) != child) return -1001;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

// The door's signal dispositions, then a file-size limit of `limit` bytes, as ulimit -f sets it.
bool StartAsTheDoorUnderALimit(rlim_t limit) {
  host::InstallSignalHandlers();
  struct rlimit lim {
    limit, limit
  };
  return setrlimit(RLIMIT_FSIZE, &lim) == 0;
}

// A file at the file-size limit (as a full disk) fails the record with the system's reason, and
// the door, with its own signal dispositions, lives on.
TEST_F(SharedFileService, AFileAtTheSizeLimitFailsTheRecord) {
  std::string path = dir.Write("wall.txt", std::string(100, 'x'));
  int code = InChild([&] {
    if (!StartAsTheDoorUnderALimit(100)) return 2;
    dos::SharedFile f;
    if (!dos::ShareOpen(f, Str255(path), dos::ShareMode::kAppend)) return 3;
    if (!dos::ShareLock(f, true)) return 4;
    if (Append(f, "a line\r\n")) return 5;
    return f.reason == "File too large" ? 0 : 6;
  });
  EXPECT_EQ(code, 0) << (code < 0 ? "the door died by a signal" : "");
  EXPECT_EQ(ReadWholeFile(path), std::string(100, 'x'));
}

// A record that stops part way (here the file-size limit, as a disk that fills in the middle of
// the write) is taken back out: no reader ever sees half a line.
TEST_F(SharedFileService, ARecordCutShortIsTakenBackOut) {
  std::string path = dir.Write("wall.txt", std::string(90, 'x') + "\r\n");
  int code = InChild([&] {
    if (!StartAsTheDoorUnderALimit(100)) return 2;
    dos::SharedFile f;
    if (!dos::ShareOpen(f, Str255(path), dos::ShareMode::kAppend)) return 3;
    if (!dos::ShareLock(f, true)) return 4;
    std::string record(20, 'y');
    if (dos::ShareAppend(f, record.data(), 20)) return 5;
    return f.reason == "File too large" ? 0 : 6;
  });
  EXPECT_EQ(code, 0) << (code < 0 ? "the door died by a signal" : "");
  EXPECT_EQ(ReadWholeFile(path), std::string(90, 'x') + "\r\n");
}

// A file without any write bit is read-only for everyone: not appended to by root, who passes
// every permission check (the door's own refusal), nor by another user (the system's); reading
// it is fine.
TEST_F(SharedFileService, AReadOnlyFileIsNotAppendedTo) {
  std::string path = dir.Write("wall.txt", "x\r\n");
  chmod(path.c_str(), 0444);
  chmod(dir.path().c_str(), 0755);
  dos::SharedFile f;
  EXPECT_FALSE(dos::ShareOpen(f, Str255(path), dos::ShareMode::kAppend));
  EXPECT_EQ(f.reason, "it is read-only");
  if (geteuid() == 0) {
    int code = InChild([&] {
      if (setgid(4242) != 0 || setuid(4242) != 0) return 2;
      dos::SharedFile g;
      if (dos::ShareOpen(g, Str255(path), dos::ShareMode::kAppend)) return 3;
      return g.reason == "Permission denied" ? 0 : 4;
    });
    EXPECT_EQ(code, 0) << "as uid 4242";
  }
  EXPECT_EQ(ReadWholeFile(path), "x\r\n");
  EXPECT_TRUE(dos::ShareOpen(f, Str255(path), dos::ShareMode::kRead)) << f.reason.str();
  EXPECT_TRUE(dos::ShareLock(f, false));
}

// What another user may put where a shared file should be, in a folder every user may write:
// a link to a file only root may write, to one not yet there, to a terminal; a device, a FIFO
// without a reader, a socket. None is opened, either way, and each refusal names what it is.
TEST_F(SharedFileService, OnlyARegularFileIsOpenedNeverALink) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root: another user's link in a shared folder";
  chmod(dir.path().c_str(), 0777);  // not sticky: the kernel's protected links do not apply
  std::string secret = dir.Write("secret", "root's own\n");
  chmod(secret.c_str(), 0600);
  int pty = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(pty, 0);
  ASSERT_EQ(grantpt(pty), 0);
  ASSERT_EQ(unlockpt(pty), 0);
  std::string ptyPath = ptsname(pty);
  std::string fifo = Path("fifo.txt"), sock = Path("sock.txt");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  int s = socket(AF_UNIX, SOCK_STREAM, 0);
  struct sockaddr_un addr {};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", sock.c_str());
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // uid 4242 puts the links there.
  int made = InChild([&] {
    if (setgid(4242) != 0 || setuid(4242) != 0) return 2;
    if (symlink(secret.c_str(), Path("wall.txt").c_str()) != 0) return 3;
    if (symlink(Path("made-by-root").c_str(), Path("dangling.txt").c_str()) != 0) return 4;
    if (symlink(ptyPath.c_str(), Path("pty.txt").c_str()) != 0) return 5;
    return 0;
  });
  ASSERT_EQ(made, 0);
  struct Case {
    std::string path;
    const char* reason;
  } cases[] = {
      {Path("wall.txt"), "it is a symbolic link"},
      {Path("dangling.txt"), "it is a symbolic link"},
      {Path("pty.txt"), "it is a symbolic link"},
      {ptyPath, "it is not a regular file (a character device)"},
      {"/dev/full", "it is not a regular file (a character device)"},
      {fifo, "it is not a regular file (a FIFO)"},
      {sock, "it is not a regular file (a socket)"},
  };
  for (const Case& c : cases) {
    for (dos::ShareMode mode : {dos::ShareMode::kAppend, dos::ShareMode::kRead}) {
      SCOPED_TRACE(c.path + (mode == dos::ShareMode::kRead ? " (reading)" : " (appending)"));
      dos::SharedFile f;
      EXPECT_FALSE(dos::ShareOpen(f, Str255(c.path), mode));
      EXPECT_FALSE(f.open);
      EXPECT_EQ(f.reason.str(), c.reason);
      EXPECT_FALSE(f.missing);
    }
  }
  EXPECT_EQ(ReadWholeFile(secret), "root's own\n");
  struct stat st;
  EXPECT_NE(lstat(Path("made-by-root").c_str(), &st), 0) << "the link's target was created";
  // Nothing reached the terminal.
  fcntl(pty, F_SETFL, O_NONBLOCK);
  char buf[64];
  EXPECT_LT(read(pty, buf, sizeof buf), 1);
  close(pty);
  close(s);
}

// A FIFO with a reader at its other end is refused too, without waiting.
TEST_F(SharedFileService, AFifoWithAReaderIsRefused) {
  std::string fifo = Path("wall.txt");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);  // so that a reader of it would not wait
  ASSERT_GE(writer, 0);
  for (dos::ShareMode mode : {dos::ShareMode::kAppend, dos::ShareMode::kRead}) {
    dos::SharedFile f;
    EXPECT_FALSE(dos::ShareOpen(f, Str255(fifo), mode));
    EXPECT_EQ(f.reason, "it is not a regular file (a FIFO)");
  }
  char buf[16];
  EXPECT_LT(read(reader, buf, sizeof buf), 1);
  close(writer);
  close(reader);
}

// The locks belong to each open of the file, so two opens in one program keep each other out as
// two nodes do; readers share.
TEST_F(SharedFileService, LocksKeepWritersApartAndLetReadersShare) {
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
  ASSERT_TRUE(dos::ShareLock(writer, true));
  EXPECT_FALSE(dos::ShareLock(reader1, false));
  dos::ShareUnlock(writer);
  EXPECT_TRUE(dos::ShareLock(reader1, false));
}

// Another process's lock: the wait lasts while it holds the lock, and ends once it lets go.
TEST_F(SharedFileService, AWriterWaitsForAnotherProcesssLock) {
  std::string path = dir.Write("wall.txt", "");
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
  EXPECT_EQ(ReadWholeFile(path), "child\r\nparent\r\n");
  for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]}) close(fd);
}

TEST_F(SharedFileService, ReadingAtOffsets) {
  std::string path = dir.Write("wall.txt", "0123456789");
  dos::SharedFile f;
  ASSERT_TRUE(dos::ShareOpen(f, Str255(path), dos::ShareMode::kRead));
  char buf[8];
  EXPECT_EQ(dos::ShareReadAt(f, 6, buf, 8), 4);
  EXPECT_EQ(std::string(buf, 4), "6789");
  EXPECT_EQ(dos::ShareReadAt(f, 10, buf, 8), 0);
  dos::ShareClose(f);
  EXPECT_EQ(dos::ShareReadAt(f, 0, buf, 8), -1);
  EXPECT_EQ(f.reason, "Bad file descriptor");
}

}  // namespace
