#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "door/core/door_info.h"
#include "door/serial/com.h"
#include "platform/dos.h"
#include "platform/host/line/line_setting.h"
#include "platform/host/line/lines.h"
#include "platform/host/process/signals.h"
#include "testing/caller_line_test.h"
#include "testing/line_test_support.h"
#include "testing/reset_all.h"

namespace {

using namespace line_test;
using namespace std::string_literals;

const std::string IAC = "\xFF";

class SocketLineTest : public CallerLineTest {
 protected:
  void OpenTcp(const char* options = "") {
    int door = -1;
    TcpPair(door, caller);
    Open("fd:" + std::to_string(door) + options);
  }
};

TEST_F(SocketLineTest, TelnetFromTheCallerIsStrippedAndCrNormalised) {
  OpenTcp();
  std::string in = "hi" + IAC + IAC + "x"s + std::string("\r\0y\r\nz", 6) + IAC + "\xFD\x01"s +
                   IAC + "\xFA\x18\x00xterm-256color"s + IAC + "\xF0"s + IAC + "\xF1"s + "end";
  SendAll(caller, in);
  EXPECT_EQ(DoorRead(11), "hi\xFFx\ry\rzend");
}

TEST_F(SocketLineTest, TelnetToTheCallerDoublesFF) {
  OpenTcp();
  DoorSend(
      "a\xFF"
      "b\xFF");
  EXPECT_EQ(ReadFor(caller, 6),
            "a\xFF\xFF"
            "b\xFF\xFF");
}

TEST_F(SocketLineTest, RawInheritedSocketPassesEveryByteBothWays) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  caller = pair[1];
  Open("fd:" + std::to_string(pair[0]) + ",raw");
  door.xonXoffFlow = 0;
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  SendAll(caller, all + all);
  EXPECT_EQ(DoorRead(512), all + all);
  DoorSend(all);
  EXPECT_EQ(ReadFor(caller, 256), all);
}

TEST_F(SocketLineTest, EveryByteThroughTelnetBothWays) {
  OpenTcp();
  door.xonXoffFlow = 0;
  std::string all, escaped;
  for (int b = 0; b < 256; ++b) {
    all.push_back(static_cast<char>(b));
    escaped.push_back(static_cast<char>(b));
    if (b == 0xFF) escaped.push_back(static_cast<char>(b));
  }
  // CR is followed by NUL on the way in, as a telnet client sends it.
  std::string in = escaped;
  in.insert(in.find('\r') + 1, std::string(1, '\0'));
  SendAll(caller, in);
  EXPECT_EQ(DoorRead(256), all);
  DoorSend(all);
  EXPECT_EQ(ReadFor(caller, 257), escaped);
}

TEST_F(SocketLineTest, HangUpIsLostCarrierAndOutputIsDiscardedAtOnce) {
  OpenTcp();
  EXPECT_TRUE(ComCarrier());
  close(caller);
  caller = -1;
  EXPECT_TRUE(WaitUntil([] { return !ComCarrier(); }));
  auto start = std::chrono::steady_clock::now();
  DoorSend(std::string(100000, 'x'));  // nobody to wait for
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST_F(SocketLineTest, BytesSentBeforeTheHangUpStillArrive) {
  OpenTcp();
  SendAll(caller, "bye");
  close(caller);
  caller = -1;
  EXPECT_TRUE(WaitUntil([] { return !ComCarrier(); }));
  EXPECT_EQ(DoorRead(3), "bye");
}

TEST_F(SocketLineTest, ResetInTheMiddleOfSendingNeitherKillsNorHoldsTheDoor) {
  OpenTcp();
  std::thread resetter([this] {
    ReadFor(caller, 20000, 2000);
    linger l{1, 0};  // close with RST
    setsockopt(caller, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    close(caller);
  });
  DoorSend(std::string(1000000, 'r'));
  resetter.join();
  caller = -1;
  EXPECT_TRUE(WaitUntil([] { return !ComCarrier(); }));
  DoorSend("after");  // no SIGPIPE, no wait
}

// A caller who stops reading: once the kernel's buffers are full the line thread waits for
// room on the socket; it neither spins on its flush deadline nor holds the door after a hang-up.
TEST_F(SocketLineTest, ACallerWhoStopsReadingIsWaitedForNotSpunOn) {
  OpenTcp();
  int small = 4096;
  setsockopt(caller, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  setsockopt(host::LineFd(1), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  std::thread sender([] { DoorSend(std::string(2000000, 's')); });
  // Until the output stands still: everything the kernel takes is taken.
  long before = -1;
  for (int i = 0; i < 100 && host::LineBytesWritten() != before; ++i) {
    before = host::LineBytesWritten();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  long passes = host::LineThreadPasses();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_LT(host::LineThreadPasses() - passes, 30) << "the line thread spins";
  linger l{1, 0};  // the caller hangs up with a reset
  setsockopt(caller, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  close(caller);
  caller = -1;
  sender.join();  // the rest of the output is dropped at once
  EXPECT_FALSE(ComCarrier());
}

TEST_F(SocketLineTest, XoffHoldsSendingUntilXon) {
  OpenTcp();
  SendAll(caller, "\x13");
  ASSERT_TRUE(LookUntil([] { return door.xoffReceived.load() == 1; }));
  std::thread resume([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    SendAll(caller, "\x11");
  });
  DoorSend("held");
  resume.join();
  EXPECT_EQ(ReadFor(caller, 4), "held");
  EXPECT_FALSE(ComCharReady());  // XON and XOFF are not stored
}

TEST_F(SocketLineTest, XoffThenHangUpEndsTheWait) {
  OpenTcp();
  SendAll(caller, "\x13");
  ASSERT_TRUE(LookUntil([] { return door.xoffReceived.load() == 1; }));
  std::thread hangUp([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    close(caller);
  });
  DoorSend("never seen");
  hangUp.join();
  caller = -1;
  EXPECT_FALSE(ComCarrier());
}

long ResidentKb() {
  long pages = 0, resident = 0;
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (f) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

TEST_F(SocketLineTest, FloodOfTenMegabytesKeepsTheFirstRingfulAndNoMemory) {
  OpenTcp(",raw");
  door.xonXoffFlow = 0;
  std::string pattern;
  for (int i = 0; i < 65536; ++i) pattern.push_back(static_cast<char>((i * 7) % 256));
  long before = ResidentKb();
  std::thread flood([this, &pattern] {
    for (int i = 0; i < 160; ++i) SendAll(caller, pattern);  // 10 MB without pause
    shutdown(caller, SHUT_WR);
  });
  // The door looks at carrier, and each look takes in what came, the ring dropping what does
  // not fit, until the end of the flood is the hang-up; it takes a while under a sanitizer.
  ASSERT_TRUE(WaitUntil([] { return !ComCarrier(); }, 120000));
  flood.join();  // the door took everything the kernel held
  // Nothing of the 10 MB is held: the growth stays far below it. (Sanitizers' shadow memory
  // grows with every page touched, so they get more room.)
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  EXPECT_LT(ResidentKb() - before, 6 * 1024);
#else
  EXPECT_LT(ResidentKb() - before, 2048);
#endif
  std::string kept = DoorRead(1023, 100);
  EXPECT_EQ(kept.size(), 1023u);
  EXPECT_TRUE(kept == pattern.substr(0, 1023)) << "the ring does not hold the first 1023 bytes";
  EXPECT_FALSE(ComCharReady());
}

TEST_F(SocketLineTest, FloodWhileTheDoorReadsLosesNothingTheRingHasRoomFor) {
  OpenTcp(",raw");
  door.xonXoffFlow = 0;
  // The caller sends as fast as it can, but never more than the ring holds ahead of what the
  // door has read: whatever the machine's load, the ring always has room, so not one byte may be
  // lost. (A door that lets more pile up loses the newest bytes, as a PC door does: the test
  // above.)
  constexpr std::size_t kTotal = 100000, kChunk = 200, kAhead = 800;
  std::atomic<std::size_t> read{0};
  std::thread flood([&] {
    std::string chunk(kChunk, 'f');
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (std::size_t sent = 0; sent < kTotal && std::chrono::steady_clock::now() < until;) {
      if (sent + kChunk - read.load() > kAhead) {
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        continue;
      }
      SendAll(caller, chunk);
      sent += kChunk;
    }
  });
  std::string got;
  // The door reads its ring and looks at carrier between reads, as its wait loops do: the look
  // is where the caller's bytes reach the UART and the door's handler.
  LookUntil(
      [&] {
        while (ComCharReady()) got.push_back(static_cast<char>(ComReadChar()));
        read.store(got.size());
        return got.size() >= kTotal;
      },
      20000);
  flood.join();
  EXPECT_EQ(got.size(), kTotal);
  EXPECT_EQ(got.find_first_not_of('f'), std::string::npos);
}

TEST_F(SocketLineTest, EndlessSubNegotiationIsSkippedWithBoundedState) {
  OpenTcp();
  SendAll(caller, IAC + "\xFA\x18"s);
  std::string junk(1 << 20, 's');
  for (int i = 0; i < 5; ++i) SendAll(caller, junk);
  SendAll(caller, IAC + "\xF0"s + "ok");
  EXPECT_EQ(DoorRead(2, 10000), "ok");
}

TEST_F(SocketLineTest, OutputLeavesInBlocks) {
  OpenTcp(",raw");
  std::string text(200000, 'b');
  long callsBefore = host::LineWriteCalls();
  // Everything arrives; the deadline is long for a sanitizer on a loaded machine, and is never
  // reached when the bytes come.
  std::thread reader([this] { EXPECT_EQ(ReadFor(caller, 200000, 30000).size(), 200000u); });
  auto start = std::chrono::steady_clock::now();
  DoorSend(text);
  long ms = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now() - start)
                                  .count());
  reader.join();
  // A write when a 4 KB block is full, or when a block has waited its few milliseconds; never
  // one a byte. (A slow sender, as under a sanitizer, makes smaller blocks.)
  long calls = host::LineWriteCalls() - callsBefore;
  EXPECT_LE(calls, 200000 / 4000 + ms / 3 + 10) << ms << " ms";
  EXPECT_LT(calls, 200000 / 100);
}

TEST_F(SocketLineTest, ASingleByteLeavesWithinMilliseconds) {
  OpenTcp(",raw");
  ComSendChar('!');
  EXPECT_EQ(ReadFor(caller, 1, 500), "!");
}

TEST_F(SocketLineTest, CloseSendsWhatIsPending) {
  OpenTcp(",raw");
  DoorSend("last words");
  host::CloseLines();
  EXPECT_EQ(ReadFor(caller, 10), "last words");
}

TEST_F(SocketLineTest, SighupDropsCarrier) {
  OpenTcp();
  host::HangUpLines();
  EXPECT_TRUE(WaitUntil([] { return !ComCarrier(); }));
}

TEST_F(SocketLineTest, ListenWaitsForOneCallerAndOffersTheOptions) {
  int port = 0;
  close(ListenLoopback(port));  // a free port
  std::string console;
  dos::CaptureStdOutput(&console);
  std::atomic<bool> attached{false};
  std::thread door_side([&] {
    Str255 error;
    attached = host::AttachLine(1, "listen:127.0.0.1:" + std::to_string(port), error);
  });
  ASSERT_TRUE(WaitUntil([&] { return (caller = ConnectLoopback(port)) >= 0; }));
  door_side.join();
  dos::CaptureStdOutput(nullptr);
  ASSERT_TRUE(attached);
  EXPECT_EQ(console, "\xFE Waiting for a caller on 127.0.0.1:" + std::to_string(port) + "\r\n");
  EXPECT_EQ(ReadFor(caller, 12),
            IAC + "\xFB\x01"s + IAC + "\xFB\x03"s + IAC + "\xFB\x00"s + IAC + "\xFD\x00"s);
  ComOpen(1);
  SendAll(caller, IAC + "\xFD\x18"s + "k");  // DO TERMINAL-TYPE: refused
  EXPECT_EQ(DoorRead(1), "k");
  EXPECT_EQ(ReadFor(caller, 3), IAC + "\xFC\x18"s);
}

// A host that gives up on a node while its listen: line still waits sends SIGHUP: the wait ends
// and the door with it, as on any hang-up (a restarted accept would hold the node).
TEST_F(SocketLineTest, SighupWhileListeningEndsTheWait) {
  int port = 0;
  close(ListenLoopback(port));  // a free port
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[0]);
    std::string setting = "listen:127.0.0.1:" + std::to_string(port);
    setenv("DOOR_COM1", setting.c_str(), 1);
    host::ForgetLineSettings();
    host::RouteHangUpsToLines();  // a caller is expected: SIGHUP is a hang-up
    host::InstallSignalHandlers();
    std::string console;
    dos::CaptureStdOutput(&console);
    if (write(ready[1], "r", 1) != 1) _exit(3);
    Str255 error;
    bool attached = host::AttachLine(1, setting, error);
    bool said = error.str() == "hung up (SIGHUP) while waiting for a caller on " + setting +
                                   ": the door ends as on any hang-up";
    _exit(!attached && said ? 0 : 1);
  }
  close(ready[1]);
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);
  // Until the child ends: a SIGHUP sent before it waits is remembered, one sent while it waits
  // ends the wait.
  int status = 0;
  bool ended = WaitUntil([&] {
    kill(child, SIGHUP);
    return waitpid(child, &status, WNOHANG) == child;
  });
  if (!ended) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  ASSERT_TRUE(ended) << "the door still waits for its caller after SIGHUP";
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(SocketLineTest, ConnectReachesAPeer) {
  int port = 0;
  int l = ListenLoopback(port);
  Open("connect:127.0.0.1:" + std::to_string(port) + ",raw");
  caller = accept4(l, nullptr, nullptr, SOCK_CLOEXEC);
  close(l);
  SendAll(caller, "\xFF");
  EXPECT_EQ(DoorRead(1), "\xFF");
  ComSendChar(0xFF);
  EXPECT_EQ(ReadFor(caller, 1), "\xFF");
}

// An IPv6 listener on ::1 (-1 where the host has no IPv6 loopback).
int ListenLoopback6(int& port) {
  int fd = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in6 a{};
  a.sin6_family = AF_INET6;
  a.sin6_addr = in6addr_loopback;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 4) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  port = ntohs(a.sin6_port);
  return fd;
}

// A numeric address is taken as it stands, a name through the resolver: each reaches its peer.
TEST_F(SocketLineTest, ConnectReachesAPeerByNumberOrName) {
  struct Case {
    const char* host;
    bool v6;
  } cases[] = {{"127.0.0.1", false}, {"localhost", false}, {"[::1]", true}};
  for (const Case& c : cases) {
    int port = 0;
    int l = c.v6 ? ListenLoopback6(port) : ListenLoopback(port);
    if (l < 0) continue;  // no IPv6 loopback here
    Str255 error;
    std::string setting = "connect:" + std::string(c.host) + ":" + std::to_string(port) + ",raw";
    ASSERT_TRUE(host::AttachLine(1, setting, error)) << setting << ": " << error.str();
    int peer = accept4(l, nullptr, nullptr, SOCK_CLOEXEC);
    close(l);
    ASSERT_GE(peer, 0) << setting;
    ComOpen(1);
    ComSetup(38400, 8, 0, 1);
    ComSendChar('k');
    EXPECT_EQ(ReadFor(peer, 1), "k") << setting;
    host::CloseLines();
    close(peer);
    testing_support::ResetAll();
  }
}

TEST_F(SocketLineTest, SpecsThatNameNothingUsable) {
  const char* bad[] = {"",
                       "bogus",
                       "fd:",
                       "fd:99999",
                       "fd:x",
                       "/nonexistent",
                       "listen:",
                       "connect:127.0.0.1:1",
                       "stdio,fast",
                       "fd:0,irq=16",
                       "connect:nohost.invalid:23"};
  for (const char* setting : bad) {
    Str255 error;
    EXPECT_FALSE(host::AttachLine(2, setting, error)) << setting;
    EXPECT_FALSE(error.empty()) << setting;
    EXPECT_EQ(host::LineFd(2), -1) << setting;
  }
}

TEST_F(SocketLineTest, EnvironmentNamingNothingUsableIsReported) {
  setenv("DOOR_COM3", "/nonexistent/tty", 1);
  host::ForgetLineSettings();  // read once per run: an earlier test's run read them without it
  std::string console;
  dos::CaptureStdOutput(&console);
  Str255 problem;
  EXPECT_FALSE(host::AttachLinesFromEnvironment(problem));
  dos::CaptureStdOutput(nullptr);
  unsetenv("DOOR_COM3");
  host::ForgetLineSettings();
  EXPECT_EQ(problem.str(),
            "ERROR: DOOR_COM3: cannot open /nonexistent/tty: No such file or directory!");
  EXPECT_EQ(console, "");  // the caller reports it
}

// A misspelt DOOR_TEXT would leave the rule to each file unnoticed: refused as a bad
// DOOR_CHARSET is, before any line opens.
TEST_F(SocketLineTest, UnknownTextRuleOrCharsetIsRefused) {
  struct Case {
    const char* name;
    const char* value;
    const char* report;  // nullptr: accepted
  } cases[] = {
      {"DOOR_TEXT", "linux",
       "ERROR: DOOR_TEXT: unknown text rule 'linux' (dos or unix; unset, each file's first line "
       "end decides)"},
      {"DOOR_TEXT", "UNIX", nullptr},
      {"DOOR_TEXT", "dos", nullptr},
      {"DOOR_TEXT", "", nullptr},
      {"DOOR_CHARSET", "latin1",
       "ERROR: DOOR_CHARSET: unknown character set 'latin1' (cp437, utf8 or auto)"},
  };
  int port = 0;
  close(ListenLoopback(port));
  std::string listen = "listen:127.0.0.1:" + std::to_string(port);
  for (const Case& c : cases) {
    setenv(c.name, c.value, 1);
    // With a refusal no line opens: a listening one would wait here for ever.
    if (c.report) setenv("DOOR_COM2", listen.c_str(), 1);
    host::ForgetLineSettings();
    Str255 problem;
    bool ok = host::AttachLinesFromEnvironment(problem);
    unsetenv(c.name);
    unsetenv("DOOR_COM2");
    host::ForgetLineSettings();
    EXPECT_EQ(ok, c.report == nullptr) << c.name << "=" << c.value;
    EXPECT_EQ(problem.str(), c.report ? c.report : "") << c.name << "=" << c.value;
    EXPECT_EQ(host::LineFd(2), -1);
  }
}

// The first refusal is the one reported, and no later line opens: a door that will not start
// never waits for a caller on a listening line named after the bad one (here a line that would
// open at once, so the test shows it was never tried).
TEST_F(SocketLineTest, EnvironmentStopsAtTheFirstRefusal) {
  struct Case {
    const char* charset;
    const char* com1;
    std::string problem;
  } cases[] = {
      {"ebcdic", "stdio",
       "ERROR: DOOR_CHARSET: unknown character set 'ebcdic' (cp437, utf8 or auto)"},
      {"cp437", "/nonexistent/tty",
       "ERROR: DOOR_COM1: cannot open /nonexistent/tty: No such file or directory!"},
  };
  int door_fd = -1;
  TcpPair(door_fd, caller);
  std::string com2 = "fd:" + std::to_string(door_fd);
  for (const Case& c : cases) {
    setenv("DOOR_CHARSET", c.charset, 1);
    setenv("DOOR_COM1", c.com1, 1);
    setenv("DOOR_COM2", com2.c_str(), 1);
    host::ForgetLineSettings();
    Str255 problem;
    EXPECT_FALSE(host::AttachLinesFromEnvironment(problem)) << c.com1;
    for (const char* name : {"DOOR_CHARSET", "DOOR_COM1", "DOOR_COM2"}) unsetenv(name);
    host::ForgetLineSettings();
    EXPECT_EQ(problem.view(), c.problem);
    EXPECT_EQ(host::LineFd(1), -1);
    EXPECT_EQ(host::LineFd(2), -1);
    host::CloseLines();
  }
  close(door_fd);
}

TEST_F(SocketLineTest, IrqOptionWiresTheCard) {
  int door_fd = -1;
  TcpPair(door_fd, caller);
  Str255 error;
  ASSERT_TRUE(host::AttachLine(1, "fd:" + std::to_string(door_fd) + ",irq=10", error));
  door.irqOverride = 10;
  ComOpen(1);
  SendAll(caller, "i");
  EXPECT_EQ(DoorRead(1), "i");
}

}  // namespace

namespace {

// The caller on standard input and output: a child process whose 0 and 1 are one end of a
// socket pair echoes what it receives, as a door under a BBS's I/O redirection would.
TEST(StdioLineTest, CallerOnStandardInputAndOutput) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(pair[1], STDIN_FILENO);
    dup2(pair[1], STDOUT_FILENO);
    testing_support::ResetAll();
    Str255 error;
    if (!host::AttachLine(1, "stdio", error)) _exit(2);
    ComOpen(1);
    line_test::DoorSend("ready");  // bytes sent before the port opened would be dropped by it
    std::string got = line_test::DoorRead(4);
    line_test::DoorSend("echo:" + got);
    host::CloseLines();
    _exit(got == "ab\xFF\r" ? 0 : 3);
  }
  close(pair[1]);
  ASSERT_EQ(line_test::ReadFor(pair[0], 5), "ready");
  line_test::SendAll(pair[0], "ab\xFF\r");
  EXPECT_EQ(line_test::ReadFor(pair[0], 9), "echo:ab\xFF\r");  // no telnet on stdio
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  close(pair[0]);
}

}  // namespace
