// The link between a door's nodes, with the other nodes played by forked children that hold a
// node file's lock and a bound socket the way a node does, or by raw sockets.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/nodes/node_names.h"
#include "platform/idle.h"
#include "platform/nodes.h"
#include "platform/testing/node_peer.h"
#include "platform/testing/temp_dir.h"
#include "testing/reset_all.h"

namespace {

int BoundSocket(const std::string& path) {
  return testing_support::BoundDatagramSocket(path);
}
bool SendFrom(int fd, const std::string& to, const std::string& text) {
  return testing_support::SendDatagram(fd, to, text);
}

using testing_support::TempDir;

// Holds node's file locked as a running node does, with name in it.
bool HoldNodeFile(const std::string& folder, int node, const std::string& name) {
  std::string path = folder + "/" + std::to_string(node) + ".node";
  int fd = open(path.c_str(), O_RDWR | O_CREAT, 0600);
  struct flock hold {};
  hold.l_type = F_WRLCK;
  hold.l_whence = SEEK_SET;
  if (fd < 0 || fcntl(fd, F_OFD_SETLK, &hold) != 0) return false;
  std::string text =
      std::to_string(getpid()) + " 1700000000 " + std::to_string(name.size()) + "\n" + name;
  return ftruncate(fd, 0) == 0 &&
         pwrite(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
}

// A node played by a forked child: it holds its node file and socket, runs work (which may send
// from the socket), says so on a pipe and waits to be killed.
struct ChildNode {
  pid_t pid = -1;
  ~ChildNode() { Kill(); }
  void Kill() {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
};

template <class F>
void StartChildNode(ChildNode& child, const std::string& folder, int node, const std::string& name,
                    F work) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  child.pid = fork();
  ASSERT_GE(child.pid, 0);
  if (child.pid == 0) {
    close(ready[0]);
    if (!HoldNodeFile(folder, node, name)) _exit(1);
    int fd = BoundSocket(folder + "/" + std::to_string(node) + ".sock");
    if (fd < 0) _exit(2);
    work(fd);
    char ok = 'k';
    if (write(ready[1], &ok, 1) != 1) _exit(3);
    for (;;) pause();
  }
  close(ready[1]);
  char ok = 0;
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  close(ready[0]);
}

// Takes the next message, waiting up to ten seconds of real time for it.
bool NextMessage(nodes::NodeMessage& m) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!nodes::TakeMessage(m)) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

std::string Text(const nodes::NodeMessage& m) {
  return std::string(reinterpret_cast<const char*>(m.text), m.length);
}

class NodeLink : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::ResetAll();
    nodes::ResetForTest();
    folder = dir.path() + "/door";
  }
  void TearDown() override {
    nodes::ResetForTest();
    testing_support::ResetAll();
  }
  bool Join(int node, const char* name = "Ann") {
    why[0] = '\0';
    return nodes::Join(folder.c_str(), static_cast<std::int16_t>(node), Str255(name), why,
                       sizeof why);
  }
  std::vector<int> Online() {
    nodes::NodeEntry list[nodes::kMaxListed];
    int n = nodes::List(list, nodes::kMaxListed);
    std::vector<int> out;
    for (int i = 0; i < n; ++i) out.push_back(list[i].node);
    return out;
  }

  TempDir dir;
  std::string folder;
  char why[600];
};

TEST(NodeNames, OnlyOneSpellingOfEachNodeCounts) {
  struct Case {
    const char* name;
    int node;
  };
  for (Case c : {Case{"1.node", 1},
                 {"12.node", 12},
                 {"9999.node", 9999},
                 {"0.node", 0},
                 {"012.node", 0},
                 {"10000.node", 0},
                 {"x.node", 0},
                 {"12.node~", 0},
                 {"12.sock", 0},
                 {".node", 0},
                 {"1.nodes", 0}})
    EXPECT_EQ(host::NodeOfFileName(c.name, "node"), c.node) << c.name;
  const char path[] = "/run/quenlow/game/7.sock";
  EXPECT_EQ(host::NodeOfSocketPath(path, sizeof path - 1), 7);
  EXPECT_EQ(host::NodeOfSocketPath("", 0), 0);
  EXPECT_EQ(host::NodeOfSocketPath("/a/7.node", 9), 0);
}

TEST_F(NodeLink, AJoinedNodeListsItselfWithItsNameAndStart) {
  ASSERT_TRUE(Join(3, "Ann Smith")) << why;
  struct stat st {};
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);  // made for the door's user alone
  ASSERT_EQ(stat((folder + "/3.sock").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  nodes::NodeEntry list[4];
  ASSERT_EQ(nodes::List(list, 4), 1);
  EXPECT_EQ(list[0].node, 3);
  EXPECT_EQ(list[0].name.str(), "Ann Smith");
  EXPECT_GT(list[0].sinceUnix, 1700000000);
  nodes::Leave();
  EXPECT_NE(access((folder + "/3.sock").c_str(), F_OK), 0);  // the socket's file goes with it
  EXPECT_FALSE(nodes::Joined());
}

TEST_F(NodeLink, ANodeNumberARunningNodeHoldsIsRefused) {
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  ChildNode other;
  StartChildNode(other, folder, 1, "Bob", [](int) {});
  EXPECT_FALSE(Join(1));
  EXPECT_NE(std::strstr(why, "node 1 is taken by a door that runs now"), nullptr) << why;
  EXPECT_NE(std::strstr(why, std::to_string(other.pid).c_str()), nullptr) << why;
  EXPECT_FALSE(nodes::Joined());
  // Once that node is gone (however it ended), the number is free again.
  other.Kill();
  EXPECT_TRUE(Join(1)) << why;
}

TEST_F(NodeLink, ANodeKilledDropsOffTheListAtOnce) {
  ASSERT_TRUE(Join(1)) << why;
  ChildNode two, five;
  StartChildNode(two, folder, 2, "Bob", [](int) {});
  StartChildNode(five, folder, 5, "Cy", [](int) {});
  EXPECT_EQ(Online(), (std::vector<int>{1, 2, 5}));
  nodes::NodeEntry list[3];
  ASSERT_EQ(nodes::List(list, 3), 3);
  EXPECT_EQ(list[1].name.str(), "Bob");
  two.Kill();  // SIGKILL: nothing of the node's own runs
  EXPECT_EQ(Online(), (std::vector<int>{1, 5}));
  EXPECT_EQ(nodes::Send(2, reinterpret_cast<const std::uint8_t*>("hi"), 2), 0);
  // A listing of fewer than are online keeps the lowest numbers.
  ASSERT_EQ(nodes::List(list, 1), 1);
  EXPECT_EQ(list[0].node, 1);
}

TEST_F(NodeLink, MessagesArriveInOrderFromTheNodeThatSentThem) {
  ASSERT_TRUE(Join(1)) << why;
  std::string mine = folder + "/1.sock";
  ChildNode two;
  StartChildNode(two, folder, 2, "Bob", [&](int fd) {
    for (int i = 0; i < 10; ++i) SendFrom(fd, mine, "line " + std::to_string(i));
  });
  for (int i = 0; i < 10; ++i) {
    nodes::NodeMessage m;
    ASSERT_TRUE(NextMessage(m)) << i;
    EXPECT_EQ(m.fromNode, 2);
    EXPECT_EQ(Text(m), "line " + std::to_string(i));
  }
  EXPECT_FALSE(nodes::MessageWaiting());
}

TEST_F(NodeLink, ALineGoesToOneNodeOrToEveryOtherOnline) {
  ASSERT_TRUE(Join(1)) << why;
  ChildNode two, three;
  StartChildNode(two, folder, 2, "Bob", [](int) {});
  StartChildNode(three, folder, 3, "Cy", [](int) {});
  // Node 4 played by the test itself: its node file held, its socket read here.
  ASSERT_TRUE(HoldNodeFile(folder, 4, "Di"));
  int four = BoundSocket(folder + "/4.sock");
  ASSERT_GE(four, 0);
  // A dead node's files left behind (its lock free) get nothing.
  int stale = open((folder + "/6.node").c_str(), O_RDWR | O_CREAT, 0600);
  int six = BoundSocket(folder + "/6.sock");
  const auto* hi = reinterpret_cast<const std::uint8_t*>("hello all");
  EXPECT_EQ(nodes::Send(0, hi, 9), 3);  // 2, 3 and 4; never itself, never the dead 6
  EXPECT_EQ(nodes::Send(4, hi, 5), 1);
  EXPECT_EQ(nodes::Send(6, hi, 5), 0);
  EXPECT_EQ(nodes::Send(7, hi, 5), 0);  // nobody there
  char buf[300];
  sockaddr_un from{};
  socklen_t fromLength = sizeof from;
  ssize_t n = recvfrom(four, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
  EXPECT_EQ(std::string(buf, static_cast<std::size_t>(n > 0 ? n : 0)), "hello all");
  EXPECT_EQ(std::string(from.sun_path), folder + "/1.sock");
  n = recv(four, buf, sizeof buf, 0);
  EXPECT_EQ(std::string(buf, static_cast<std::size_t>(n > 0 ? n : 0)), "hello");
  EXPECT_LT(recv(six, buf, sizeof buf, MSG_DONTWAIT), 0);
  close(four);
  close(six);
  close(stale);
}

// A node that has not read for a moment (busy, or not scheduled) holds only a few datagrams in its
// socket: the rest wait in the sender's outbox and go in its next waits, every line in order.
TEST_F(NodeLink, LinesForABusyNodeWaitTheirTurnInOrder) {
  ASSERT_TRUE(Join(1)) << why;
  ASSERT_TRUE(HoldNodeFile(folder, 2, "Bob"));
  int two = BoundSocket(folder + "/2.sock");
  ASSERT_GE(two, 0);
  constexpr int kLines = 40;
  for (int i = 0; i < kLines; ++i) {
    std::string text = "line " + std::to_string(i);
    EXPECT_EQ(nodes::Send(2, reinterpret_cast<const std::uint8_t*>(text.data()),
                          static_cast<int>(text.size())),
              1)
        << i;
  }
  std::vector<std::string> got;
  for (int rounds = 0; got.size() < kLines && rounds < 100; ++rounds) {
    char buf[300];
    ssize_t n;
    while ((n = recv(two, buf, sizeof buf, MSG_DONTWAIT)) > 0)
      got.emplace_back(buf, static_cast<std::size_t>(n));
    idle::Wait(1);  // the door's next wait sends what waited
  }
  ASSERT_EQ(got.size(), static_cast<std::size_t>(kLines));
  for (int i = 0; i < kLines; ++i) EXPECT_EQ(got[i], "line " + std::to_string(i));
  EXPECT_EQ(nodes::Unsent(), 0);
  close(two);
}

// A node that never reads again: its lines are given up after a while and counted, and the
// sender's waits stop waking for them.
TEST_F(NodeLink, LinesForANodeThatNeverReadsAreGivenUp) {
  ASSERT_TRUE(Join(1)) << why;
  ASSERT_TRUE(HoldNodeFile(folder, 2, "Bob"));
  int two = BoundSocket(folder + "/2.sock");
  ASSERT_GE(two, 0);
  int sent = 0;
  for (int i = 0; i < 30; ++i)
    sent += nodes::Send(2, reinterpret_cast<const std::uint8_t*>("x"), 1);
  EXPECT_EQ(sent, 30);
  EXPECT_FALSE(nodes::OutboxEmpty());
  EXPECT_GT(idle::WaitLimitMs(1000), 0);
  EXPECT_LE(idle::WaitLimitMs(1000), 2);  // the wait wakes to try again
  nodes::SetOutboxPatienceForTest(0);
  idle::Wait(1);
  EXPECT_TRUE(nodes::OutboxEmpty());
  EXPECT_GT(nodes::Unsent(), 0);
  EXPECT_EQ(idle::WaitLimitMs(1000), 1000);  // nothing due: the wait sleeps its whole time
  close(two);
}

// A node that leaves while a line for a busy node waits (a BYE as the call ends) still sends it
// once that node reads again, within a moment.
TEST_F(NodeLink, ALineWaitingWhenTheNodeLeavesStillGoes) {
  ASSERT_TRUE(Join(1)) << why;
  ASSERT_TRUE(HoldNodeFile(folder, 2, "Bob"));
  int two = BoundSocket(folder + "/2.sock");
  ASSERT_GE(two, 0);
  int sent = 0;
  for (int i = 0; i < 20; ++i)
    sent += nodes::Send(2, reinterpret_cast<const std::uint8_t*>("x"), 1);
  sent += nodes::Send(2, reinterpret_cast<const std::uint8_t*>("BYE"), 3);
  EXPECT_EQ(sent, 21);
  ASSERT_FALSE(nodes::OutboxEmpty());  // the socket is full: the last lines wait
  std::vector<std::string> got;
  std::thread reader([&] {  // node 2 reads again a moment later
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    for (int rounds = 0; rounds < 400 && (got.empty() || got.back() != "BYE"); ++rounds) {
      char buf[300];
      ssize_t n;
      while ((n = recv(two, buf, sizeof buf, MSG_DONTWAIT)) > 0)
        got.emplace_back(buf, static_cast<std::size_t>(n));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  nodes::Leave();
  reader.join();
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back(), "BYE");
  EXPECT_EQ(got.size(), 21u);
  close(two);
}

TEST_F(NodeLink, WhatNoNodeSentIsRefused) {
  ASSERT_TRUE(Join(1)) << why;
  std::string mine = folder + "/1.sock";
  // Unnamed, named like no node, too long: refused and counted; a good one after them arrives.
  int unnamed = socket(AF_UNIX, SOCK_DGRAM, 0);
  EXPECT_TRUE(SendFrom(unnamed, mine, "anonymous"));
  int odd = BoundSocket(dir.path() + "/peer.sock");
  EXPECT_TRUE(SendFrom(odd, mine, "odd"));
  int good = BoundSocket(dir.path() + "/6.sock");
  EXPECT_TRUE(SendFrom(good, mine, std::string(256, 'x')));
  EXPECT_TRUE(SendFrom(good, mine, std::string(255, 'y')));
  nodes::NodeMessage m;
  ASSERT_TRUE(NextMessage(m));
  EXPECT_EQ(m.fromNode, 6);
  EXPECT_EQ(Text(m), std::string(255, 'y'));
  EXPECT_EQ(nodes::Refused(), 3);
  close(unnamed);
  close(odd);
  close(good);
}

TEST_F(NodeLink, APeerOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to play another user";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);  // root's, writable by nobody else
  ASSERT_TRUE(Join(1)) << why;
  std::string mine = folder + "/1.sock";
  ASSERT_EQ(chmod(mine.c_str(), 0666), 0);  // so that the other user may even send
  std::string theirs = dir.path() + "/theirs";
  ASSERT_EQ(mkdir(theirs.c_str(), 0700), 0);
  ASSERT_EQ(chown(theirs.c_str(), 4242, 4242), 0);
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (setgid(4242) != 0 || setuid(4242) != 0) _exit(10);
    int fd = BoundSocket(theirs + "/2.sock");  // named like a node, so only the user differs
    _exit(fd >= 0 && SendFrom(fd, mine, "from another user") ? 0 : 11);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // The same from the door's own user arrives: the user is the one difference.
  int own = BoundSocket(dir.path() + "/2.sock");
  ASSERT_TRUE(SendFrom(own, mine, "from the door's user"));
  nodes::NodeMessage m;
  ASSERT_TRUE(NextMessage(m));
  EXPECT_EQ(Text(m), "from the door's user");
  EXPECT_EQ(nodes::Refused(), 1);
  EXPECT_FALSE(nodes::MessageWaiting());
  close(own);
}

TEST_F(NodeLink, AFolderOthersCanChangeIsRefused) {
  ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
  ASSERT_EQ(chmod(folder.c_str(), 01777), 0);  // like /tmp
  EXPECT_FALSE(Join(1));
  EXPECT_NE(std::strstr(why, "writable by every user"), nullptr) << why;
  EXPECT_NE(std::strstr(why, "make the folder for the door's user, e.g. /run/quenlow/"), nullptr)
      << why;
  ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
  EXPECT_FALSE(Join(1));
  EXPECT_FALSE(nodes::Joined());
  ASSERT_EQ(chmod(folder.c_str(), 0750), 0);
  EXPECT_TRUE(Join(1)) << why;
}

TEST_F(NodeLink, AFloodIsDroppedPastTheQueueAQueueAtATime) {
  ASSERT_TRUE(Join(1)) << why;
  std::string mine = folder + "/1.sock";
  constexpr int kFlood = 5000;
  ChildNode two;
  int done[2];
  ASSERT_EQ(pipe(done), 0);
  two.pid = fork();
  ASSERT_GE(two.pid, 0);
  if (two.pid == 0) {
    int fd = BoundSocket(dir.path() + "/2.sock");
    for (int i = 0; i < kFlood; ++i)
      if (!SendFrom(fd, mine, std::to_string(i))) _exit(1);  // blocks while the door's is full
    _exit(write(done[1], "k", 1) == 1 ? 0 : 2);
  }
  close(done[1]);
  // Nothing taken: each read takes at most a queue's worth, the first 32 kept, the rest dropped.
  char ok = 0;
  for (;;) {
    nodes::Receive();
    pollfd p{done[0], POLLIN, 0};
    if (poll(&p, 1, 0) == 1) break;
  }
  ASSERT_EQ(read(done[0], &ok, 1), 1);
  close(done[0]);
  nodes::Receive();  // what the kernel still held
  nodes::Receive();
  long taken = 0;
  nodes::NodeMessage m;
  while (nodes::TakeMessage(m)) EXPECT_EQ(Text(m), std::to_string(taken++));
  EXPECT_EQ(taken, nodes::kQueueSize);
  EXPECT_EQ(taken + nodes::Dropped(), kFlood);
}

}  // namespace
