// Node messages as a door uses them: joined at start-up (a node taken is a start-up report),
// lines that arrive given by DoorReadKey after the keys and taken as characters only, a flood
// that leaves the caller served with nothing allocated. The other nodes are raw sockets played by
// the test, or forked children.
#include "door/nodes/node_messages.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "door/core/door_info.h"
#include "door/input/key_test_fixture.h"
#include "platform/dos.h"
#include "platform/nodes.h"
#include "platform/testing/counting_allocator.h"
#include "platform/testing/door_run.h"
#include "platform/testing/node_peer.h"
#include "platform/testing/screen_text.h"
#include "platform/testing/temp_dir.h"
#include "quenlow/input.h"
#include "quenlow/output.h"

namespace {

int PeerSocket(const std::string& path) {
  return testing_support::BoundDatagramSocket(path);
}
bool SendFrom(int fd, const std::string& to, const std::string& text) {
  return testing_support::SendDatagram(fd, to, text);
}

class NodeMessages : public KeyTest {
 protected:
  void SetUp() override {
    KeyTest::SetUp();
    ResetNodeMessagesForTest();
    unsetenv("DOOR_NODES");
    folder = dir.path() + "/game";
    door.nodeNumber = 1;
    door.userName = "Ann";
  }
  void TearDown() override {
    unsetenv("DOOR_NODES");
    ResetNodeMessagesForTest();
    KeyTest::TearDown();
  }
  void Join() {
    DoorUseNodeMessages(folder);
    JoinNodesIfAsked();
    ASSERT_TRUE(DoorNodesJoined());
    mine = folder + "/1.sock";
    peer = PeerSocket(dir.path() + "/2.sock");
    ASSERT_GE(peer, 0);
  }

  testing_support::TempDir dir;
  std::string folder, mine;
  int peer = -1;
};

TEST_F(NodeMessages, ADoorThatNeverAsksHasNoSocket) {
  setenv("DOOR_NODES", folder.c_str(), 1);  // the sysop's folder alone asks for nothing
  JoinNodesIfAsked();
  EXPECT_FALSE(DoorNodesJoined());
  EXPECT_NE(access(folder.c_str(), F_OK), 0);
  DoorNode list[4];
  EXPECT_EQ(DoorListNodes(list, 4), 0);
  EXPECT_EQ(DoorSendNodeMessage(0, "anyone?"), 0);
  DoorNodeMessage m;
  EXPECT_FALSE(DoorTakeNodeMessage(m));
  EXPECT_EQ(DoorReadKey(0).kind, DoorKeyKind::kNone);
}

TEST_F(NodeMessages, AskedAfterDoorInitItJoinsAtOnce) {
  JoinNodesIfAsked();  // DoorInit's place, with nothing asked
  EXPECT_FALSE(DoorNodesJoined());
  DoorUseNodeMessages(folder);
  EXPECT_TRUE(DoorNodesJoined());
}

TEST_F(NodeMessages, TheSysopsFolderWins) {
  std::string sysops = dir.path() + "/sysops";
  setenv("DOOR_NODES", sysops.c_str(), 1);
  DoorUseNodeMessages(folder);
  JoinNodesIfAsked();
  ASSERT_TRUE(DoorNodesJoined());
  EXPECT_EQ(access((sysops + "/1.sock").c_str(), F_OK), 0);
  EXPECT_NE(access(folder.c_str(), F_OK), 0);
}

TEST_F(NodeMessages, ASecondDoorOnATakenNodeEndsAtStartUp) {
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  pid_t other = fork();
  ASSERT_GE(other, 0);
  if (other == 0) {  // node 1 of the same door, running
    int fd = open((folder + "/1.node").c_str(), O_RDWR | O_CREAT, 0600);
    struct flock hold {};
    hold.l_type = F_WRLCK;
    hold.l_whence = SEEK_SET;
    if (fd < 0 || fcntl(fd, F_OFD_SETLK, &hold) != 0) _exit(1);
    std::string text = std::to_string(getpid()) + " 1700000000 3\nBob";
    if (pwrite(fd, text.data(), text.size(), 0) < 0) _exit(2);
    std::string ready = folder + "/ready";
    close(open(ready.c_str(), O_CREAT | O_WRONLY, 0600));
    for (;;) pause();
  }
  while (access((folder + "/ready").c_str(), F_OK) != 0) usleep(1000);
  DoorUseNodeMessages(folder);
  auto run = testing_support::RunAsDoor([] { JoinNodesIfAsked(); });
  kill(other, SIGKILL);
  waitpid(other, nullptr, 0);
  EXPECT_FALSE(run.returned);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.console.find("ERROR: node messages in " + folder +
                             ": node 1 is taken by a door "
                             "that runs now (pid " +
                             std::to_string(other) + ")"),
            std::string::npos)
      << run.console;
  EXPECT_FALSE(DoorNodesJoined());
}

TEST_F(NodeMessages, TheNodesOnlineAreListedWithTheirCallersNames) {
  door.userName = "Ann \x1b[2J";
  Join();
  DoorNode list[kDoorMaxListedNodes];
  ASSERT_EQ(DoorListNodes(list, kDoorMaxListedNodes), 1);
  EXPECT_EQ(list[0].node, 1);
  EXPECT_EQ(list[0].name.str(), "Ann \\x1B[2J");  // a name is shown as characters too
  EXPECT_GT(list[0].since, 0);
}

TEST_F(NodeMessages, AMessageReachesTheScreensAsHarmlessCharacters) {
  RemoteCaller();
  Join();
  ASSERT_TRUE(SendFrom(peer, mine,
                       std::string("\x1b[2J\x9b"
                                   "31m\x90\0X\x1b]0;t\x07",
                                   17)));
  DoorKey key = DoorReadKey(-1);
  ASSERT_EQ(key.kind, DoorKeyKind::kMessage);
  DoorNodeMessage m;
  ASSERT_TRUE(DoorTakeNodeMessage(m));
  EXPECT_EQ(m.fromNode, 2);
  // Control bytes escaped; 9Bh and 90h are code page 437's letters (the screens convert them).
  const std::string shown =
      "\\x1B[2J\x9b"
      "31m\x90\\x00X\\x1B]0;t\\x07";
  EXPECT_EQ(m.text.str(), shown);
  DoorWriteLn(m.text);
  std::string sent = testing_support::TestLineTakeSent();
  EXPECT_NE(sent.find(shown), std::string::npos);
  for (char c : sent.substr(0, sent.find(shown) + shown.size()))
    EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 || c == '\r' || c == '\n') << int(c);
  EXPECT_EQ(testing_support::RowTrimmed(1), shown);
  EXPECT_FALSE(DoorTakeNodeMessage(m));
}

TEST_F(NodeMessages, KeysComeBeforeMessagesAndGetKeyLeavesThemWaiting) {
  RemoteCaller();
  Join();
  ASSERT_TRUE(SendFrom(peer, mine, "first"));
  ASSERT_TRUE(SendFrom(peer, mine, "second"));
  testing_support::TestLineReceive("q");
  EXPECT_EQ(GetKey(), 'q');  // GetKey as ever: the messages wait
  testing_support::TestLineReceive("w");
  EXPECT_EQ(WaitRemoteChar(1), 'w');
  testing_support::TestLineReceive("e");
  DoorKey key = DoorReadKey(0);
  EXPECT_EQ(key.kind, DoorKeyKind::kChar);
  EXPECT_EQ(key.ch, 'e');
  EXPECT_EQ(DoorReadKey(0).kind, DoorKeyKind::kMessage);
  EXPECT_EQ(DoorReadKey(0).kind, DoorKeyKind::kMessage);  // still there until taken
  DoorNodeMessage m;
  ASSERT_TRUE(DoorTakeNodeMessage(m));
  EXPECT_EQ(m.text.str(), "first");
  ASSERT_TRUE(DoorTakeNodeMessage(m));
  EXPECT_EQ(m.text.str(), "second");
  TimePasses();
  EXPECT_EQ(DoorReadKey(50).kind, DoorKeyKind::kNone);
}

TEST_F(NodeMessages, ALineGoesFromTheDoorToAPeer) {
  Join();
  char hold[64];
  // The peer is online only while its node file is locked: played by this process.
  int lock = open((folder + "/2.node").c_str(), O_RDWR | O_CREAT, 0600);
  struct flock l {};
  l.l_type = F_WRLCK;
  l.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(lock, F_OFD_SETLK, &l), 0);
  close(peer);
  peer = PeerSocket(folder + "/2.sock");
  EXPECT_EQ(DoorSendNodeMessage(0, "Ann has entered the realm"), 1);
  ssize_t n = recv(peer, hold, sizeof hold, 0);
  EXPECT_EQ(std::string(hold, static_cast<std::size_t>(n > 0 ? n : 0)),
            "Ann has entered the realm");
  close(lock);  // the peer "dies"
  EXPECT_EQ(DoorSendNodeMessage(2, "anyone?"), 0);
}

TEST_F(NodeMessages, ListingSendingAndTakingAllocateNothing) {
  Join();
  ASSERT_TRUE(SendFrom(peer, mine, "one"));
  DoorNode list[kDoorMaxListedNodes];
  DoorNodeMessage m;
  testing_support::allocations = 0;
  testing_support::counting = true;
  int listed = DoorListNodes(list, kDoorMaxListedNodes);
  int sent = DoorSendNodeMessage(0, "to all");
  bool took = DoorTakeNodeMessage(m);
  testing_support::counting = false;
  EXPECT_EQ(testing_support::allocations, 0);
  EXPECT_EQ(listed, 1);
  EXPECT_EQ(sent, 0);  // nobody else online
  EXPECT_TRUE(took);
}

// 100,000 messages from a peer while the door reads keys and takes every message: the caller's
// keys come first the moment they arrive, and nothing is allocated.
TEST_F(NodeMessages, AFloodLeavesTheCallerServedWithNothingAllocated) {
  RemoteCaller();
  Join();
  constexpr int kFlood = 100000;
  pid_t flooder = fork();
  ASSERT_GE(flooder, 0);
  if (flooder == 0) {
    int fd = PeerSocket(dir.path() + "/3.sock");
    for (int i = 0; i < kFlood; ++i)
      if (!SendFrom(fd, mine, "flood")) _exit(1);  // blocks while the door's socket is full
    _exit(0);
  }
  long taken = 0;
  std::string keys;
  long takenAtKeys = -1;
  testing_support::allocations = 0;
  testing_support::counting = true;
  while (taken < kFlood) {
    if (taken == kFlood / 2 && takenAtKeys < 0) {
      takenAtKeys = taken;
      testing_support::TestLineReceive("abc");
    }
    DoorKey key = DoorReadKey(-1);
    if (key.kind == DoorKeyKind::kChar) {
      keys.push_back(static_cast<char>(key.ch));
      EXPECT_EQ(taken, takenAtKeys);  // not one message before the caller's keys
      continue;
    }
    ASSERT_EQ(key.kind, DoorKeyKind::kMessage);
    DoorNodeMessage m;
    ASSERT_TRUE(DoorTakeNodeMessage(m));
    ++taken;
  }
  testing_support::counting = false;
  EXPECT_EQ(testing_support::allocations, 0);
  int status = 0;
  ASSERT_EQ(waitpid(flooder, &status, 0), flooder);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(keys, "abc");
  EXPECT_EQ(DoorNodeMessagesDropped(), 0);  // a door that keeps taking loses none
}

// The same flood while the door waits in GetKey on the real clock and takes none: its idle wait
// reads the socket a queue's worth at a time and drops what finds the queue full, so the flood
// runs out, the door's memory stays the queue's, and the caller's keys are served.
TEST_F(NodeMessages, AFloodWhileTheDoorWaitsForAKeyIsDroppedPastTheQueue) {
  RemoteCaller();
  Join();
  clockwork::UseRealClock();
  dos::TimeOfDay now = dos::GetTime();
  door.timeOn = TimeOn{now.hour, now.minute, now.second};
  constexpr int kFlood = 100000;
  int half[2];
  ASSERT_EQ(pipe(half), 0);
  pid_t flooder = fork();
  ASSERT_GE(flooder, 0);
  if (flooder == 0) {
    close(half[0]);
    int fd = PeerSocket(dir.path() + "/3.sock");
    for (int i = 0; i < kFlood; ++i) {
      if (!SendFrom(fd, mine, "flood")) _exit(1);
      if (i == kFlood / 2 && write(half[1], "h", 1) != 1) _exit(2);
    }
    _exit(0);
  }
  close(half[1]);
  std::atomic<int> status{-1};
  std::thread caller([&] {  // the caller types once during the flood and once after it
    char h;
    if (read(half[0], &h, 1) == 1) testing_support::TestLineReceive("a");
    int s = 0;
    waitpid(flooder, &s, 0);
    status = s;
    testing_support::TestLineReceive("z");
  });
  testing_support::allocations = 0;
  testing_support::counting = true;
  std::uint8_t first = GetKey();
  std::uint8_t second = GetKey();
  testing_support::counting = false;
  caller.join();
  close(half[0]);
  EXPECT_EQ(testing_support::allocations, 0);
  EXPECT_EQ(first, 'a');
  EXPECT_EQ(second, 'z');
  EXPECT_TRUE(WIFEXITED(status.load()) && WEXITSTATUS(status.load()) == 0);
  nodes::Receive();  // what the kernel may still hold after the last wait
  nodes::Receive();
  long waiting = 0;
  DoorNodeMessage m;
  while (DoorTakeNodeMessage(m)) ++waiting;
  EXPECT_EQ(waiting, nodes::kQueueSize);
  EXPECT_EQ(waiting + DoorNodeMessagesDropped(), kFlood);
}

}  // namespace
