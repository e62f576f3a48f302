#include "platform/host/line/line_setting.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/host/line/lines.h"

namespace {

using host::LineSetting;
using host::LineSource;

TEST(LineSettingTest, EveryFormParsesIntoItsDescription) {
  struct Case {
    const char* text;
    LineSource source;
    bool telnet;
    int irq, fd, port;
    const char* what;
  } cases[] = {
      {"/dev/ttyS0", LineSource::kDevice, false, -1, -1, 0, "/dev/ttyS0"},
      {"/dev/ttyUSB1,irq=5", LineSource::kDevice, false, 5, -1, 0, "/dev/ttyUSB1"},
      {"fd:5", LineSource::kFd, true, -1, 5, 0, ""},
      {"fd:0,raw", LineSource::kFd, false, -1, 0, 0, ""},
      {"fd:7,raw,irq=10", LineSource::kFd, false, 10, 7, 0, ""},
      {"stdio", LineSource::kStdio, false, -1, -1, 0, ""},
      {"stdio,irq=4", LineSource::kStdio, false, 4, -1, 0, ""},
      {"listen:127.0.0.1:2323", LineSource::kListen, true, -1, -1, 2323, "127.0.0.1"},
      {"listen::23,raw", LineSource::kListen, false, -1, -1, 23, ""},
      {"listen:[::1]:65535", LineSource::kListen, true, -1, -1, 65535, "::1"},
      {"connect:localhost:1,raw", LineSource::kConnect, false, -1, -1, 1, "localhost"},
  };
  for (const Case& c : cases) {
    LineSetting s;
    Str255 error;
    ASSERT_TRUE(host::ParseLineSetting(c.text, s, error)) << c.text << ": " << error.str();
    EXPECT_EQ(s.source, c.source) << c.text;
    EXPECT_EQ(s.telnet, c.telnet) << c.text;
    EXPECT_EQ(s.irq, c.irq) << c.text;
    EXPECT_EQ(s.fd, c.fd) << c.text;
    EXPECT_EQ(s.port, c.port) << c.text;
    EXPECT_STREQ(s.text, c.what) << c.text;
  }
}

TEST(LineSettingTest, SettingsThatNameNothingAreRefusedWithAReason) {
  struct Case {
    const char* text;
    const char* reason;
  } cases[] = {
      {"", "unknown line"},
      {"bogus", "unknown line"},
      {"fd:", "no open descriptor"},
      {"fd:x", "no open descriptor"},
      {"fd:-1", "no open descriptor"},
      {"stdio,fast", "unknown option"},
      {"fd:0,irq=16", "unknown option"},
      {"listen:", "no HOST:PORT"},
      {"listen:127.0.0.1", "no HOST:PORT"},
      {"listen:127.0.0.1:0", "ports are 1 to 65535"},
      {"listen:127.0.0.1:65536", "ports are 1 to 65535"},
      {"listen:127.0.0.1:99999", "ports are 1 to 65535"},
      {"connect:127.0.0.1:-1", "ports are 1 to 65535"},
      {"connect:127.0.0.1:", "ports are 1 to 65535"},
      {"connect:127.0.0.1:23x", "ports are 1 to 65535"},
  };
  for (const Case& c : cases) {
    LineSetting s;
    Str255 error;
    EXPECT_FALSE(host::ParseLineSetting(c.text, s, error)) << c.text;
    EXPECT_NE(error.str().find(c.reason), std::string::npos) << c.text << ": " << error.str();
    EXPECT_EQ(s.source, LineSource::kNone) << c.text;
  }
}

// The console must never be a caller's terminal: descriptors are compared by the device or
// the open file they stand for, not by their numbers.
// The dotted quad takes exactly what inet_pton takes for IPv4, with the same bytes.
TEST(LineSettingTest, DottedQuadAsInetPtonReadsIt) {
  const char* texts[] = {"127.0.0.1", "0.0.0.0",  "255.255.255.255", "10.1.20.255", "1.2.3",
                         "1.2.3.4.",  ".1.2.3",   "1..2.3",          "256.1.1.1",   "01.2.3.4",
                         "1.2.3.04",  "1.2.3.4 ", "1.2.3.-4",        "127.1",       "1.2.3.0x4",
                         "",          "::1",      "localhost",       "1.2.3.4444",  "0.0.0.00"};
  for (const char* text : texts) {
    std::uint8_t ours[4] = {};
    in_addr theirs{};
    bool want = inet_pton(AF_INET, text, &theirs) == 1;
    EXPECT_EQ(host::ParseDottedQuad(text, ours), want) << text;
    if (want) {
      EXPECT_EQ(std::memcmp(ours, &theirs, 4), 0) << text;
    }
  }
}

TEST(LineSettingTest, CallerLinesAreKnownByTheirDevice) {
  int master = -1, slave = -1;
  char name[128];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  int other = dup(slave);  // another descriptor for the same terminal
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);

  setenv("DOOR_COM1", name, 1);
  setenv("DOOR_COM2", ("fd:" + std::to_string(pair[0])).c_str(), 1);
  host::ForgetLineSettings();
  EXPECT_TRUE(host::AnyCallerLine());
  EXPECT_FALSE(host::CallerOnStdio());
  EXPECT_TRUE(host::IsCallerLine(slave));
  EXPECT_TRUE(host::IsCallerLine(other));
  EXPECT_TRUE(host::IsCallerLine(pair[0]));
  EXPECT_FALSE(host::IsCallerLine(pair[1]));  // the far end is another socket
  EXPECT_FALSE(host::IsCallerLine(master));
  EXPECT_FALSE(host::IsCallerLine(-1));

  unsetenv("DOOR_COM1");
  unsetenv("DOOR_COM2");
  setenv("DOOR_COM3", "listen:127.0.0.1:99999", 1);
  host::ForgetLineSettings();
  EXPECT_FALSE(host::AnyCallerLine());
  EXPECT_NE(host::LineSettingError(3).str().find("ports are 1 to 65535"), std::string::npos);
  unsetenv("DOOR_COM3");
  host::ForgetLineSettings();
  for (int fd : {master, slave, other, pair[0], pair[1]}) close(fd);
}

TEST(LineSettingTest, DescriptionForPeople) {
  LineSetting s;
  Str255 error;
  char text[200];
  ASSERT_TRUE(host::ParseLineSetting("fd:5,raw", s, error));
  host::DescribeLineSetting(1, s, text, sizeof text);
  EXPECT_STREQ(text, "COM1: the inherited descriptor 5 (plain bytes)");
  ASSERT_TRUE(host::ParseLineSetting("listen:127.0.0.1:2323", s, error));
  host::DescribeLineSetting(2, s, text, sizeof text);
  EXPECT_STREQ(text, "COM2: waits for a caller on 127.0.0.1:2323 (telnet)");
}

}  // namespace

namespace {

// A line attached without DOOR_COMn (the descriptor DOOR32.SYS names) is a caller's line too:
// never the sysop's console, never a program's standard input. Standard input is moved in a
// child process.
TEST(LineSettingTest, AnAttachedDescriptorIsACallersLine) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    unsetenv("DOOR_COM1");
    host::ForgetLineSettings();
    dup2(pair[1], STDIN_FILENO);
    if (host::IsCallerLine(STDIN_FILENO)) _exit(2);  // not yet: nothing names it
    Str255 error;
    if (!host::AttachLine(1, "fd:0,raw", error)) _exit(3);
    bool known = host::IsCallerLine(STDIN_FILENO) && host::IsCallerLine(pair[1]);
    host::CloseLines();
    _exit(known ? 0 : 4);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  close(pair[0]);
  close(pair[1]);
}

}  // namespace
