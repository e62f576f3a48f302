// quenlow-attach against fake doors: a greeting trickled a byte at a time, a refusal whose reason
// carries C0 and C1 controls, and sockets that another user put where a door's would be (root
// attaching, and another uid, 4242, in a child that changed to it).
#include "tools/quenlow-attach/attach_client.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "platform/testing/temp_dir.h"

namespace attach {
namespace {

constexpr uid_t kOtherUid = 4242;

// Standard error while body runs, as text.
std::string StderrOf(const std::function<void()>& body) {
  testing_support::TempDir dir;
  std::string file = dir.path() + "/stderr";
  int saved = dup(STDERR_FILENO);
  int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  dup2(fd, STDERR_FILENO);
  close(fd);
  body();
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  return testing_support::ReadWholeFile(file);
}

TEST(AttachClientTest, AGreetingTrickledAByteAtATimeIsSilence) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  std::atomic<bool> stop{false};
  // A byte every 20 ms, never a line end, for 3 s at most: each poll sees a byte in time.
  std::thread peer([&] {
    for (int i = 0; i < 150 && !stop; ++i) {
      if (send(pair[1], "q", 1, MSG_NOSIGNAL) != 1) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    shutdown(pair[1], SHUT_RDWR);
  });
  bool ok = true;
  auto start = std::chrono::steady_clock::now();
  std::string err = StderrOf([&] { ok = ReadGreeting(pair[0], 300'000'000); });
  auto took = std::chrono::steady_clock::now() - start;
  stop = true;
  peer.join();
  close(pair[0]);
  close(pair[1]);
  EXPECT_FALSE(ok);
  EXPECT_NE(err.find("the door did not answer"), std::string::npos) << err;
  EXPECT_LT(took, std::chrono::milliseconds(1500)) << "the deadline was per byte, not per line";
}

TEST(AttachClientTest, ARefusalShowsOnlyPrintableCharacters) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  // CSI, OSC and DCS as 8-bit C1 bytes, ESC, DEL, BEL and a UTF-8 letter.
  const char line[] =
      "quenlow-attach 2 refused: a\x9b"
      "2Jb\x9d"
      "2;T\x07\x90q\x1b[c\x7f\xc3\xa9z\n";
  ASSERT_EQ(send(pair[1], line, sizeof line - 1, MSG_NOSIGNAL),
            static_cast<ssize_t>(sizeof line - 1));
  bool ok = true;
  std::string err = StderrOf([&] { ok = ReadGreeting(pair[0], 1'000'000'000); });
  close(pair[0]);
  close(pair[1]);
  EXPECT_FALSE(ok);
  EXPECT_NE(err.find("refused: a\\x9B2Jb\\x9D2;T\\x07\\x90q\\x1B[c\\x7F\\xC3\\xA9z\n"),
            std::string::npos)
      << err;
  for (unsigned char c : err) {
    EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << "a raw byte " << int(c) << " in " << err;
  }
}

TEST(AttachClientTest, PeerTextIsCutWhole) {
  char out[8];
  ShowPeerText(
      "ab\x9b"
      "cdef",
      out, sizeof out);
  EXPECT_STREQ(out, "ab\\x9Bc");
}

// A listener at path, bound by uid in a child: it counts the bytes clients send until told to
// stop (Received), then writes the count back.
struct Squatter {
  pid_t pid = -1;
  int report = -1, control = -1;
  static long Drain(int c) {
    long got = 0;
    char buf[256];
    ssize_t n;
    while ((n = recv(c, buf, sizeof buf, 0)) > 0) got += n;
    close(c);
    return got;
  }
  bool Start(const std::string& path, uid_t uid) {
    int ready[2], counted[2], ctl[2];
    if (pipe(ready) != 0 || pipe(counted) != 0 || pipe(ctl) != 0) return false;
    pid = fork();
    if (pid == 0) {
      close(ready[0]);
      close(counted[0]);
      close(ctl[1]);
      if (uid != geteuid() && (setgid(uid) != 0 || setuid(uid) != 0)) _exit(2);
      int s = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
      if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(s, 4) != 0)
        _exit(3);
      if (write(ready[1], "r", 1) != 1) _exit(4);
      long got = 0;
      for (;;) {
        pollfd pf[2] = {{s, POLLIN, 0}, {ctl[0], POLLIN, 0}};
        if (poll(pf, 2, 10000) <= 0) break;
        if (pf[0].revents) {
          got += Drain(accept(s, nullptr, nullptr));
          continue;
        }
        fcntl(s, F_SETFL, O_NONBLOCK);
        for (int c; (c = accept(s, nullptr, nullptr)) >= 0;) got += Drain(c);
        break;
      }
      if (write(counted[1], &got, sizeof got) != sizeof got) _exit(5);
      _exit(0);
    }
    close(ready[1]);
    close(counted[1]);
    close(ctl[0]);
    char c;
    bool up = read(ready[0], &c, 1) == 1;
    close(ready[0]);
    report = counted[0];
    control = ctl[1];
    return up;
  }
  long Received() {
    if (control >= 0) close(control);
    control = -1;
    long got = -1;
    if (read(report, &got, sizeof got) != sizeof got) got = -1;
    return got;
  }
  ~Squatter() {
    if (control >= 0) close(control);
    if (report >= 0) close(report);
    if (pid > 0) waitpid(pid, nullptr, 0);
  }
};

// A child as uid runs body; its exit code is body's.
int AsUid(uid_t uid, const std::function<int()>& body) {
  pid_t pid = fork();
  if (pid == 0) {
    if (setgid(uid) != 0 || setuid(uid) != 0) _exit(100);
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 101;
}

class AttachClientFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to play another user (uid 4242)";
    chmod(dir_.path().c_str(), 0755);
  }
  std::string Folder(const char* name, mode_t mode, uid_t owner) {
    std::string f = dir_.MakeDir(name);
    EXPECT_EQ(chown(f.c_str(), owner, owner), 0);
    EXPECT_EQ(chmod(f.c_str(), mode), 0);
    return f;
  }
  testing_support::TempDir dir_;
};

// The squatter's attack: uid 4242 binds the path in a sticky folder before the door; root's
// quenlow-attach must not take it for a door and hand it root's keys.
TEST_F(AttachClientFolderTest, RootAttachesToAnotherUsersSocketOnlyInThatUsersOwnFolder) {
  struct Case {
    const char* name;
    mode_t mode;
    uid_t owner;
    const char* refusal;  // nullptr: attached
  } cases[] = {
      {"sticky", 01777, 0, "belongs to uid 0, not to the socket's owner (uid 4242)"},
      {"sticky-theirs", 01777, kOtherUid, "writable by users other than its owner (uid 4242)"},
      {"group", 0775, kOtherUid, "writable by users other than its owner (uid 4242)"},
      {"roots", 0755, 0, "belongs to uid 0, not to the socket's owner (uid 4242)"},
      {"theirs", 0755, kOtherUid, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string folder = Folder(c.name, c.mode, c.owner);
    std::string path = folder + "/node1.sock";
    if (c.owner != kOtherUid) chmod(folder.c_str(), 01777);  // so that 4242 can bind there
    Squatter squatter;
    ASSERT_TRUE(squatter.Start(path, kOtherUid));
    if (c.owner != kOtherUid) chmod(folder.c_str(), c.mode);
    int fd = -1;
    std::string err = StderrOf([&] { fd = ConnectToDoor(path.c_str()); });
    if (c.refusal == nullptr) {
      EXPECT_GE(fd, 0) << err;
    } else {
      EXPECT_LT(fd, 0) << "root attached to uid 4242's socket";
      EXPECT_NE(err.find(c.refusal), std::string::npos) << err;
      EXPECT_NE(err.find(folder), std::string::npos) << err;
    }
    if (fd >= 0) {
      send(fd, "K\x01x", 3, MSG_NOSIGNAL);
      close(fd);
      EXPECT_EQ(squatter.Received(), 3);
    } else {
      EXPECT_EQ(squatter.Received(), 0) << "the squatter got something";
    }
  }
}

TEST_F(AttachClientFolderTest, AUserRefusesASocketInAStickyFolderEvenItsOwn) {
  std::string sticky = Folder("sticky", 01777, 0);
  std::string own = Folder("own", 0755, kOtherUid);
  for (const std::string& folder : {sticky, own}) {
    SCOPED_TRACE(folder);
    std::string path = folder + "/node1.sock";
    Squatter door;
    ASSERT_TRUE(door.Start(path, kOtherUid));
    std::string err;
    int code = 0;
    err = StderrOf([&] {
      code = AsUid(kOtherUid, [&] {
        int fd = ConnectToDoor(path.c_str());
        std::fflush(stderr);
        return fd >= 0 ? 0 : 1;
      });
    });
    if (folder == sticky) {
      EXPECT_EQ(code, 1);
      EXPECT_NE(err.find("the folder " + sticky + " is writable by every user (sticky or not"),
                std::string::npos)
          << err;
      EXPECT_NE(err.find("/run/quenlow"), std::string::npos) << err;
    } else {
      EXPECT_EQ(code, 0) << err;
    }
    door.Received();
  }
}

}  // namespace
}  // namespace attach
