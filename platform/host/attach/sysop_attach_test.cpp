// The door's end of the attach socket over real Unix sockets in a temporary folder: the file's
// mode and its replacement rules, the peer check (another user, run as one), one sysop at a
// time, keys as the local terminal's, garbage, and a client that stops reading.
#include "platform/host/attach/sysop_attach.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "platform/call_log.h"
#include "platform/console.h"
#include "platform/host/attach/attach_protocol.h"
#include "platform/idle.h"
#include "platform/testing/counting_allocator.h"
#include "platform/testing/temp_dir.h"
#include "testing/reset_all.h"

using testing_support::allocations;
using testing_support::counting;

namespace quenlow::host {
namespace {

// What body returned, run in a child as uid (and its group).
std::string OutputAsUid(uid_t uid, const std::function<std::string()>& body) {
  return testing_support::OutputAsUser(uid, body);
}

int Connect(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// What came from the door within a short while (the door side runs on this thread, so it has
// written everything before this is called).
std::string Received(int fd, int waitMs = 50) {
  std::string got;
  char buf[65536];
  for (;;) {
    pollfd pf{fd, POLLIN, 0};
    if (poll(&pf, 1, waitMs) <= 0) break;
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

bool ClosedByDoor(int fd) {
  char c;
  pollfd pf{fd, POLLIN, 0};
  if (poll(&pf, 1, 1000) <= 0) return false;
  while (recv(fd, &c, 1, MSG_DONTWAIT) > 0) {
  }
  return recv(fd, &c, 1, MSG_DONTWAIT) == 0;
}

void SendBytes(int fd, const std::string& bytes) {
  ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
}

std::string KeysMessage(const std::string& keys) {
  std::uint8_t msg[300];
  std::size_t n =
      EncodeKeysMessage(reinterpret_cast<const std::uint8_t*>(keys.data()), keys.size(), msg);
  return std::string(reinterpret_cast<char*>(msg), n);
}

std::string SizeMessage(int rows, int cols) {
  std::uint8_t msg[8];
  std::size_t n = EncodeSizeMessage(rows, cols, msg);
  return std::string(reinterpret_cast<char*>(msg), n);
}

// The door's stream after its greeting, read as screens: the text of each (the characters of the
// 80x25 cells, a row a line). Fails the test when the bytes are not whole screens.
struct Screens {
  ScreenParser parser;
  std::vector<AttachScreen> got;
  std::string Text(std::size_t i) const {
    std::string text;
    for (int r = 0; r < 25; ++r) {
      for (int c = 0; c < 80; ++c)
        text.push_back(static_cast<char>(got[i].cells[(r * 80 + c) * 2]));
      text.push_back('\n');
    }
    return text;
  }
  std::string Last() const { return got.empty() ? std::string() : Text(got.size() - 1); }
  void Take(const std::string& bytes) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::size_t n = bytes.size();
    while (n > 0) {
      std::size_t used = 0;
      AttachScreen screen;
      ScreenEvent e = ScreenParseBytes(parser, p, n, used, screen);
      ASSERT_NE(e, ScreenEvent::kGarbage) << "the door sent something that is not a screen";
      if (e == ScreenEvent::kScreen) got.push_back(screen);
      p += used;
      n -= used;
    }
  }
  // The greeting first, then screens.
  void TakeAfterGreeting(const std::string& bytes) {
    std::string greeting = std::string(kGreetingOk) + "\n";
    ASSERT_EQ(bytes.rfind(greeting, 0), 0u) << bytes.substr(0, 40);
    Take(bytes.substr(greeting.size()));
  }
};

std::string QueuedKeys() {
  std::string keys;
  while (crt::KeyPressed()) keys.push_back(crt::ReadKey());
  return keys;
}

class SysopAttachTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::ResetAll();
    path_ = dir_.path() + "/node1.sock";
    log_ = dir_.path() + "/door.log";
    setenv("DOOR_LOG", log_.c_str(), 1);
    calllog::StartCallLog();
    crt::SetKeyboardEnded(true);  // headless
  }
  void TearDown() override {
    StopSysopAttach();
    calllog::ResetCallLogForTest();
    unsetenv("DOOR_LOG");
  }
  void Open() {
    char error[700] = "";
    ASSERT_TRUE(OpenSysopSocket(path_.c_str(), error, sizeof error)) << error;
  }
  // A client that attached: its size sent, the door's greeting read.
  int Attach(int rows = 25, int cols = 80) {
    int fd = Connect(path_);
    EXPECT_GE(fd, 0);
    SendBytes(fd, SizeMessage(rows, cols));
    SysopAttachAccept();
    return fd;
  }
  std::string Log() { return testing_support::ReadWholeFile(log_); }

  testing_support::TempDir dir_;
  std::string path_, log_;
};

TEST_F(SysopAttachTest, TheSocketIsTheUsersAloneAndGoesAtTheEnd) {
  Open();
  struct stat st {};
  ASSERT_EQ(lstat(path_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_uid, geteuid());
  StopSysopAttach();
  EXPECT_NE(lstat(path_.c_str(), &st), 0) << "the socket file stays after the end";
}

TEST_F(SysopAttachTest, WhatStandsAtThePath) {
  char error[700];
  // A dead door's socket (bound, never removed) is replaced.
  {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, path_.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    close(fd);
  }
  ASSERT_TRUE(OpenSysopSocket(path_.c_str(), error, sizeof error)) << error;
  // A live door's socket is not taken over.
  char second[700] = "";
  EXPECT_FALSE(OpenSysopSocket(path_.c_str(), second, sizeof second));
  EXPECT_NE(std::string(second).find("another door listens there"), std::string::npos) << second;
  StopSysopAttach();

  struct Case {
    const char* what;
    std::string path;
    const char* want;
  } cases[] = {
      {"a file", dir_.Write("notes.txt", "keep me"), "exists and is not a socket"},
      {"a folder", dir_.MakeDir("sub"), "exists and is not a socket"},
      {"a missing folder", dir_.path() + "/nowhere/node.sock", "No such file or directory"},
      {"a long path", dir_.path() + "/" + std::string(120, 'n'), "too long"},
      {"a folder every user may change", dir_.MakeDir("open") + "/node.sock",
       "is writable by every user and not sticky"},
      // A sticky folder such as /tmp: anyone may bind the path before the door does.
      {"a sticky folder", dir_.MakeDir("sticky") + "/node.sock",
       "is writable by every user (sticky or not, anyone may take the path first); use the "
       "node's folder, or /run/quenlow"},
  };
  chmod((dir_.path() + "/open").c_str(), 0777);
  chmod((dir_.path() + "/sticky").c_str(), 01777);
  if (geteuid() == 0) {
    std::string theirs = dir_.MakeDir("theirs");
    ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
    error[0] = '\0';
    EXPECT_FALSE(OpenSysopSocket((theirs + "/node.sock").c_str(), error, sizeof error));
    EXPECT_NE(std::string(error).find("belongs to uid 65534, not to uid 0 or root"),
              std::string::npos)
        << error;
  }
  for (const Case& c : cases) {
    error[0] = '\0';
    EXPECT_FALSE(OpenSysopSocket(c.path.c_str(), error, sizeof error)) << c.what;
    EXPECT_NE(std::string(error).find(c.want), std::string::npos) << c.what << ": " << error;
    EXPECT_NE(std::string(error).find("DOOR_SYSOP"), std::string::npos) << c.what;
  }
  EXPECT_EQ(testing_support::ReadWholeFile(dir_.path() + "/notes.txt"), "keep me");
}

// Another user's door (uid 4242, a child that changed to it) in a sticky folder it does not own
// and in a folder of its own.
TEST_F(SysopAttachTest, AnotherUsersDoorRefusesAStickyFolderAndTakesItsOwn) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to play another user (uid 4242)";
  chmod(dir_.path().c_str(), 0755);
  std::string sticky = dir_.MakeDir("sticky");
  chmod(sticky.c_str(), 01777);
  std::string own = dir_.MakeDir("own");
  ASSERT_EQ(chown(own.c_str(), 4242, 4242), 0);
  for (const std::string& folder : {sticky, own}) {
    std::string path = folder + "/node.sock";
    std::string result = OutputAsUid(4242, [&] {
      char error[700] = "";
      bool ok = OpenSysopSocket(path.c_str(), error, sizeof error);
      StopSysopAttach();
      return ok ? std::string("open") : std::string(error);
    });
    if (folder == sticky)
      EXPECT_NE(result.find("the folder " + sticky + " is writable by every user (sticky"),
                std::string::npos)
          << result;
    else
      EXPECT_EQ(result, "open");
  }
}

TEST_F(SysopAttachTest, AFileThatReplacedTheSocketIsLeftAlone) {
  Open();
  unlink(path_.c_str());
  dir_.Write("node1.sock", "another door's");
  StopSysopAttach();
  EXPECT_EQ(testing_support::ReadWholeFile(path_), "another door's");
}

TEST_F(SysopAttachTest, AttachingShowsTheScreenAtOnceAndKeysArriveAsLocalKeys) {
  crt::Write("Hello from the door");
  Open();
  int fd = Attach();
  Screens screens;
  screens.TakeAfterGreeting(Received(fd));
  ASSERT_EQ(screens.got.size(), 1u) << "the screen as it stands, at once";
  EXPECT_EQ(screens.Last().find("Hello from the door"), 0u) << screens.Last();
  EXPECT_EQ(screens.got[0].cells[1], 0x07) << "the cell's attribute";
  EXPECT_EQ(screens.got[0].cursorCol, 19);
  EXPECT_TRUE(screens.got[0].CursorVisible());
  EXPECT_TRUE(SysopAttached());
  EXPECT_NE(Log().find("sysop: attached: uid"), std::string::npos) << Log();

  struct Case {
    const char* what;
    std::string typed;
    std::string want;
  } cases[] = {
      {"letters and Enter", "ab\r", "ab\r"},
      {"F7 (xterm)", "\x1b[18~", std::string("\x00\x41", 2)},
      {"F10, F9", "\x1b[21~\x1b[20~", std::string("\x00\x44\x00\x43", 4)},
      {"Home", "\x1b[H", std::string("\x00\x47", 2)},
      {"a UTF-8 letter", "\xc3\xa4", "\x84"},
      {"Alt+D is refused",
       "\x1b"
       "d",
       ""},
      {"Esc then D is refused too",
       "\x1b"
       "D",
       ""},
      {"Alt+X still goes", "\x1bx", std::string("\x00\x2d", 2)},
  };
  for (const Case& c : cases) {
    SendBytes(fd, KeysMessage(c.typed));
    usleep(1000);
    SysopAttachPump();
    EXPECT_EQ(QueuedKeys(), c.want) << c.what;
  }
  // The refused Alt+D leaves a note on the attached screen, and nothing in video memory.
  SysopAttachDraw(true);
  screens.Take(Received(fd));
  EXPECT_NE(screens.Last().find("Alt+D: no shell here"), std::string::npos);
  // An unchanged screen is not sent again.
  std::size_t count = screens.got.size();
  SysopAttachDraw(true);
  screens.Take(Received(fd));
  EXPECT_EQ(screens.got.size(), count);
  close(fd);
}

// A sysop's key flood never keeps the keyboard full: at most a PC keyboard buffer's worth (15)
// enters per wait of the door, so each time the door has taken them all it finds the keyboard
// empty (and serves the caller's line) until it waits again; meanwhile the socket is out of the
// wait, which ends soon to let the next keys in. Nothing is lost, and in order.
TEST_F(SysopAttachTest, AKeyFloodEntersTheKeyboardABufferfulPerWait) {
  Open();
  int fd = Attach();
  Received(fd);
  std::string sent;
  for (int m = 0; m < 8; ++m) {
    std::string keys;
    for (int i = 0; i < 255; ++i) keys.push_back(static_cast<char>('a' + (m * 255 + i) % 26));
    SendBytes(fd, KeysMessage(keys));
    sent += keys;
  }
  SendBytes(fd, KeysMessage("\x1b[21~"));  // F10 at the end, its sequence whole
  usleep(1000);
  std::string got;
  int waits = 0;
  while (got.size() < sent.size() + 2 && waits < 1000) {
    SysopAttachPump();
    std::string now = QueuedKeys();
    EXPECT_LE(now.size(), 16u) << "wait " << waits;  // 15 keys; an extended key is two bytes
    got += now;
    // The door takes them, looks again, and finds the keyboard empty: the caller's turn.
    for (int look = 0; look < 3; ++look) SysopAttachPump();
    EXPECT_EQ(QueuedKeys(), "") << "the keyboard filled again before the door waited";
    if (now.size() >= 15) {
      std::int64_t due = SysopAttachKeyTimeoutDue();
      EXPECT_GE(due, 0);
      EXPECT_LE(due, 10'000'000) << "the wait must end soon to let the next keys in";
    }
    idle::Wait(10);
    ++waits;
  }
  EXPECT_EQ(got, sent + std::string("\x00\x44", 2));
  EXPECT_GE(waits, static_cast<int>(sent.size() / 15));
  EXPECT_TRUE(SysopAttached());
  close(fd);
}

// The refused Alt+D's note covers the status bar's second row whole, never half of it, and goes
// again: the wait is told when, and the next drawing brings the bar back as it stands.
TEST_F(SysopAttachTest, TheAltDNoteTakesTheBarsRowForAWhileAndGoes) {
  crt::Window(1, 1, 80, 25);
  crt::GotoXY(2, 24);
  crt::Write("Jane Caller");
  crt::GotoXY(2, 25);
  crt::Write("Security Level: 10");
  crt::GotoXY(66, 25);
  crt::Write("Time Left : 45");
  SetAttachNoteDurationForTest(200'000'000);
  Open();
  int fd = Attach();
  Screens screens;
  screens.TakeAfterGreeting(Received(fd));
  EXPECT_EQ(SysopAttachKeyTimeoutDue(), -1) << "nothing due: the wait may block";
  auto row = [&](int n) { return screens.Last().substr(static_cast<std::size_t>(n - 1) * 81, 80); };
  const std::string bar24 = row(24);

  SendBytes(fd, KeysMessage("\x1b"
                            "d"));
  usleep(1000);
  SysopAttachPump();
  SysopAttachDraw(true);
  screens.Take(Received(fd, 5));
  // The whole of row 25 is the note's, from its first column; row 24 is not touched.
  EXPECT_NE(row(25).find("Alt+D: no shell here"), std::string::npos) << row(25);
  EXPECT_EQ(row(25).find("Security Level"), std::string::npos) << row(25);
  EXPECT_EQ(row(24), bar24);
  std::int64_t due = SysopAttachKeyTimeoutDue();
  EXPECT_GT(due, 0);
  EXPECT_LE(due, 200'000'000);

  usleep(static_cast<useconds_t>(due / 1000 + 1000));
  EXPECT_EQ(SysopAttachKeyTimeoutDue(), 0) << "the note's end wakes the wait";
  SysopAttachDraw(false);
  screens.Take(Received(fd, 5));
  EXPECT_NE(row(25).find("Security Level: 10"), std::string::npos) << row(25);
  EXPECT_NE(row(25).find("Time Left : 45"), std::string::npos) << row(25);
  EXPECT_EQ(row(25).find("no shell"), std::string::npos);
  EXPECT_EQ(SysopAttachKeyTimeoutDue(), -1);
  SetAttachNoteDurationForTest(0);
  close(fd);
}

TEST_F(SysopAttachTest, ASecondSysopIsRefusedAndTheFirstStays) {
  Open();
  int first = Attach();
  Received(first);
  int second = Connect(path_);
  ASSERT_GE(second, 0);
  SysopAttachAccept();
  std::string got = Received(second);
  EXPECT_EQ(got, std::string(kGreetingRefused) + "another sysop is attached\n");
  EXPECT_TRUE(ClosedByDoor(second));
  EXPECT_TRUE(SysopAttached());
  EXPECT_NE(Log().find("attach refused: another sysop is attached"), std::string::npos);
  close(second);
  // The first detaches; the next one is let in and sees the screen at once.
  close(first);
  SysopAttachPump();
  EXPECT_FALSE(SysopAttached());
  EXPECT_EQ(crt::ReadKey(), 0x1A) << "headless again: the keyboard has ended";
  int third = Attach();
  Screens screens;
  screens.TakeAfterGreeting(Received(third));
  EXPECT_EQ(screens.got.size(), 1u);
  close(third);
}

TEST_F(SysopAttachTest, AClientThatSendsGarbageIsDropped) {
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"raw terminal bytes", "hello"},
      {"an unknown message", std::string("Z\x01x", 3)},
      {"a size of no rows", std::string("W\x04\x00\x00\x00\x50", 6)},
  };
  for (const Case& c : cases) {
    Open();
    int fd = Attach();
    Received(fd);
    SendBytes(fd, KeysMessage("a") + c.bytes + KeysMessage("b"));
    usleep(1000);
    SysopAttachPump();
    EXPECT_FALSE(SysopAttached()) << c.what;
    EXPECT_TRUE(ClosedByDoor(fd)) << c.what;
    EXPECT_EQ(QueuedKeys(), "a") << c.what << ": nothing after the garbage is taken";
    close(fd);
    StopSysopAttach();
  }
  EXPECT_NE(Log().find("sysop: dropped: the client sent garbage"), std::string::npos);
}

TEST_F(SysopAttachTest, AClientThatStopsReadingLosesPicturesNotTheDoor) {
  Open();
  int fd = Attach();
  int small = 4096;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  Screens screens;
  screens.TakeAfterGreeting(Received(fd));
  // Many changed screens that the client never reads: every drawing returns at once.
  for (int i = 0; i < 400; ++i) {
    crt::GotoXY(1, 1);
    crt::Write(std::string(80 * 5, static_cast<char>('A' + i % 26)));
    SysopAttachDraw(true);
  }
  EXPECT_TRUE(SysopAttached()) << "a slow client stays attached";
  // When it reads again, what it gets is whole screens (the one that waited, then the screen
  // as it stands), never a torn one.
  screens.Take(Received(fd));
  crt::GotoXY(1, 1);
  crt::Write("After the jam");
  SysopAttachDraw(true);
  screens.Take(Received(fd));
  EXPECT_LT(screens.got.size(), 400u) << "pictures were skipped, not queued";
  EXPECT_EQ(screens.Last().find("After the jam"), 0u) << screens.Last();
  EXPECT_EQ(screens.parser.have, 0u) << "a screen cut short";
  close(fd);
}

TEST_F(SysopAttachTest, ResizeRedrawsForTheNewSize) {
  Open();
  int fd = Attach(25, 80);
  Screens screens;
  screens.TakeAfterGreeting(Received(fd));
  SendBytes(fd, SizeMessage(20, 60));
  usleep(1000);
  SysopAttachPump();
  SysopAttachDraw(true);
  screens.Take(Received(fd));
  ASSERT_EQ(screens.got.size(), 2u) << "the screen is sent again for the new size";
  EXPECT_NE(screens.Last().find("60x20"), std::string::npos) << "the small-terminal notice";
  close(fd);
}

// The door's side allocates nothing once the socket is open: not for an attach, keys, pictures,
// a refusal, garbage or a detach. (The test's own strings are made before counting starts.)
TEST_F(SysopAttachTest, NothingIsAllocatedAfterTheSocketIsOpen) {
  Open();
  std::string size = SizeMessage(25, 80),
              keys = KeysMessage(
                  "\x1b[18~ab\x1b"
                  "d"),
              garbage = "garbage";
  int first = Connect(path_), second = -1;
  counting = true;
  allocations = 0;
  SendBytes(first, size);
  SysopAttachAccept();
  SendBytes(first, keys);
  usleep(1000);
  SysopAttachPump();
  crt::Write("More text on the screen");
  SysopAttachDraw(true);
  counting = false;
  second = Connect(path_);
  counting = true;
  SysopAttachAccept();
  SendBytes(first, garbage);
  usleep(1000);
  SysopAttachPump();
  counting = false;
  EXPECT_EQ(allocations.load(), 0);
  EXPECT_FALSE(SysopAttached());
  close(first);
  close(second);
}

// Another user: with the socket as the door makes it, the connection itself is refused by the
// file's mode; with the mode opened up by hand, the door's peer check refuses and logs it.
TEST_F(SysopAttachTest, AnotherUserIsNeverLetIn) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a client as another user";
  chmod(dir_.path().c_str(), 0755);
  Open();
  auto asNobody = [this]() {
    pid_t pid = fork();
    if (pid == 0) {
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
      int fd = Connect(path_);
      if (fd < 0) _exit(errno == EACCES ? 10 : 4);
      char buf[200];
      pollfd pf{fd, POLLIN, 0};
      if (poll(&pf, 1, 5000) <= 0) _exit(5);
      ssize_t n = recv(fd, buf, sizeof buf - 1, 0);
      buf[n > 0 ? n : 0] = '\0';
      std::string want = std::string(kGreetingRefused) + "not the door's user\n";
      _exit(want == buf ? 11 : 6);
    }
    // The door's side: take the connection when it comes.
    int status = 0;
    for (int i = 0; i < 500; ++i) {
      SysopAttachAccept();
      if (waitpid(pid, &status, WNOHANG) == pid) return WEXITSTATUS(status);
      usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
  };
  EXPECT_EQ(asNobody(), 10) << "the socket's mode lets another user connect";
  chmod(path_.c_str(), 0777);
  EXPECT_EQ(asNobody(), 11) << "the peer check let another user in";
  EXPECT_FALSE(SysopAttached());
  EXPECT_NE(Log().find("sysop: attach refused: uid 65534"), std::string::npos) << Log();
}

}  // namespace
}  // namespace quenlow::host
