// A program on the caller's line (lineprog, host::HandLineToProgram): the telnet codec's program
// mode, a telnet line through the program's pty, a plain socket handed over as it is, a hang-up.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>

#include <string>
#include <thread>

#include "door/serial/com.h"
#include "platform/host/line/line_telnet.h"
#include "platform/host/line/lines.h"
#include "platform/line_program.h"
#include "testing/caller_line_test.h"
#include "testing/line_test_support.h"
#include "testing/reset_all.h"

namespace {

using namespace line_test;
using namespace std::string_literals;

struct DecodeCase {
  const char* name;
  bool callerSendsBinary;
  std::string in, out;
};

TEST(ProgramTelnetDecode, EveryByteIsTheProgramsButCommands) {
  const DecodeCase cases[] = {
      {"binary: CR NUL and CR LF are data", true, "\r\0\r\nx"s, "\r\0\r\nx"s},
      {"not binary: CR NUL is CR, CR LF stays", false, "\r\0\r\nx"s, "\r\r\nx"s},
      {"FFh escaped, commands dropped", true,
       "\xFF\xFF\xFF\xF1"
       "a\xFF\xFA\x18xx\xFF\xF0"s,
       "\xFF"
       "a"s},
  };
  for (const DecodeCase& c : cases) {
    host::TelnetDecoder d;
    d.program = true;
    d.callerSendsBinary = c.callerSendsBinary;
    std::uint8_t out[64];
    int n = host::TelnetDecode(d, reinterpret_cast<const std::uint8_t*>(c.in.data()),
                               static_cast<int>(c.in.size()), out);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), static_cast<std::size_t>(n)), c.out)
        << c.name;
  }
}

TEST(ProgramTelnetDecode, TheCallersBinaryAnswersAreKept) {
  host::TelnetDecoder d;
  std::string in = "\xFF\xFB\x00\xFF\xFD\x00"s;
  std::uint8_t out[16];
  host::TelnetDecode(d, reinterpret_cast<const std::uint8_t*>(in.data()),
                     static_cast<int>(in.size()), out);
  EXPECT_TRUE(d.callerSendsBinary);
  EXPECT_TRUE(d.callerTakesBinary);
  in = "\xFF\xFC\x00\xFF\xFE\x00"s;
  host::TelnetDecode(d, reinterpret_cast<const std::uint8_t*>(in.data()),
                     static_cast<int>(in.size()), out);
  EXPECT_FALSE(d.callerSendsBinary);
  EXPECT_FALSE(d.callerTakesBinary);
}

class HandOverTest : public line_test::CallerLineTest {
 protected:
  // Runs argv on COM1, the caller sending `send` once it runs, until it ends; its exit status.
  int RunToEnd(const char* const argv[], const std::string& send) {
    Str255 problem;
    EXPECT_TRUE(lineprog::Start(1, argv, problem)) << problem.str();
    SendAll(caller, send);
    int status = -1;
    EXPECT_TRUE(WaitUntil([&] { return lineprog::Ended(status); }, 10000));
    return lineprog::Finish();
  }
};

TEST_F(HandOverTest, ATelnetLineIsBinaryForTheProgramAndGivenBackAfter) {
  int door = -1;
  TcpPair(door, caller);
  Open("fd:" + std::to_string(door));
  // The caller agrees to binary before it is asked: the door asks nothing, and undoes nothing.
  SendAll(caller, "\xFF\xFB\x00\xFF\xFD\x00w"s);
  EXPECT_EQ(DoorRead(1), "w");
  DoorSend("hi");
  // head echoes the first six bytes the program gets: FFh, CR NUL, CR LF, y.
  const char* const argv[] = {"head", "-c", "6", nullptr};
  EXPECT_EQ(RunToEnd(argv, "\xFF\xFF\r\0\r\ny"s), 0);
  // What the door wrote went first.
  EXPECT_EQ(ReadFor(caller, 9), "hi\xFF\xFF\r\0\r\ny"s);
  SendAll(caller, "after");
  EXPECT_EQ(DoorRead(5), "after");
}

TEST_F(HandOverTest, BinaryIsAskedForAndUndoneAfter) {
  int door = -1;
  TcpPair(door, caller);
  Open("fd:" + std::to_string(door));
  Str255 problem;
  const char* const argv[] = {"head", "-c", "1", nullptr};
  // The caller answers the door's requests as they come (the door waits for the answers).
  std::string asked;
  std::thread answer([&] {
    asked = ReadFor(caller, 6);
    SendAll(caller, "\xFF\xFB\x00\xFF\xFD\x00q"s);
  });
  ASSERT_TRUE(lineprog::Start(1, argv, problem)) << problem.str();
  answer.join();
  EXPECT_EQ(asked, "\xFF\xFD\x00\xFF\xFB\x00"s);
  int status = -1;
  EXPECT_TRUE(WaitUntil([&] { return lineprog::Ended(status); }, 10000));
  EXPECT_EQ(lineprog::Finish(), 0);
  EXPECT_EQ(ReadFor(caller, 7), "q\xFF\xFE\x00\xFF\xFC\x00"s);
}

TEST_F(HandOverTest, APlainSocketIsTheProgramsOwnAndTheDoorsAgainAfter) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  caller = pair[1];
  Open("fd:" + std::to_string(pair[0]) + ",raw");
  int flagsBefore = fcntl(pair[0], F_GETFL);
  SendAll(caller, "abc");
  // Received before the program, not yet read by the door: the door's still, afterwards.
  ASSERT_TRUE(LookUntil([] { return ComCharReady(); }));
  const char* const argv[] = {"head", "-c", "3", nullptr};
  EXPECT_EQ(RunToEnd(argv, "\xFF\r\0"s), 0);
  EXPECT_EQ(DoorRead(3), "abc");
  EXPECT_EQ(ReadFor(caller, 3), "\xFF\r\0"s);
  EXPECT_EQ(fcntl(pair[0], F_GETFL), flagsBefore);
  SendAll(caller, "zz");
  EXPECT_EQ(DoorRead(2), "zz");
}

TEST_F(HandOverTest, AHangUpIsSeenAndTheProgramEnded) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  caller = pair[1];
  Open("fd:" + std::to_string(pair[0]) + ",raw");
  const char* const argv[] = {"sleep", "30", nullptr};
  Str255 problem;
  ASSERT_TRUE(lineprog::Start(1, argv, problem)) << problem.str();
  close(caller);
  caller = -1;
  EXPECT_TRUE(WaitUntil([] { return lineprog::CallerGone(); }, 10000));
  lineprog::Stop();
  EXPECT_EQ(lineprog::Finish(), 128 + SIGHUP);
  EXPECT_TRUE(LookUntil([] { return !ComCarrier(); }));
}

TEST_F(HandOverTest, AProgramThatCannotStartIsReported) {
  Str255 problem;
  const char* const none[] = {nullptr};
  EXPECT_FALSE(lineprog::Start(1, none, problem));
  EXPECT_FALSE(problem.empty());
  const char* const argv[] = {"head", nullptr};
  EXPECT_FALSE(lineprog::Start(1, argv, problem));  // no line on COM1
  EXPECT_EQ(problem.str(), "the caller's line is not open");
}

}  // namespace
