#include "platform/host/line/inherited_descriptors.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/host/line/inherited_line_checks.h"
#include "platform/host/line/lines.h"
#include "platform/inherited_line.h"
#include "platform/testing/temp_dir.h"
#include "testing/reset_all.h"

namespace {

using testing_support::TempDir;

// The descriptors one case opens, closed again at its end.
struct Fds {
  std::vector<int> open;
  int Keep(int fd) {
    open.push_back(fd);
    return fd;
  }
  ~Fds() {
    for (int fd : open) close(fd);
  }
};

int ListeningSocket(Fds& fds) {
  int s = fds.Keep(socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  listen(s, 1);
  return s;
}

class InheritedDescriptorsTest : public ::testing::Test {
 protected:
  void SetUp() override { testing_support::ResetAll(); }
  void TearDown() override {
    host::CloseLines();
    testing_support::ResetAll();
  }
  TempDir dir;
};

// What a descriptor is decides whether it can be the caller's line.
TEST_F(InheritedDescriptorsTest, OnlySocketsTerminalsAndPipesAreLines) {
  Fds fds;
  int pair[2], pipeFds[2], master = -1, slave = -1;
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  fds.Keep(pair[0]);
  fds.Keep(pair[1]);
  ASSERT_EQ(pipe(pipeFds), 0);
  fds.Keep(pipeFds[0]);
  fds.Keep(pipeFds[1]);
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  fds.Keep(master);
  fds.Keep(slave);
  dir.Write("host.file", "the host's own file");
  int file = fds.Keep(open((dir.path() + "/host.file").c_str(), O_RDWR));
  int folder = fds.Keep(open(dir.path().c_str(), O_RDONLY | O_DIRECTORY));
  int devnull = fds.Keep(open("/dev/null", O_RDWR));
  int listening = ListeningSocket(fds);
  int unconnected = fds.Keep(socket(AF_INET, SOCK_STREAM, 0));
  struct Case {
    const char* what;
    int fd;
    const char* refusal;  // nullptr: a line
  } cases[] = {
      {"connected socket", pair[1], nullptr},
      {"pipe, reading end", pipeFds[0], nullptr},
      {"pipe, writing end", pipeFds[1], nullptr},
      {"terminal", slave, nullptr},
      {"regular file", file, "is a regular file, not a caller's line"},
      {"directory", folder, "is a directory, not a caller's line"},
      {"/dev/null", devnull, "is a device that is not a terminal, not a caller's line"},
      {"listening socket", listening,
       "is a listening socket (a host's own, not a caller's connection), not a caller's line"},
      {"unconnected socket", unconnected, "is a socket that is not connected, not a caller's line"},
      {"closed", 1000000, "is not open"},
  };
  for (const Case& c : cases) {
    Str255 why;
    bool ok = host::CheckInheritedLineFd(c.fd, why);
    EXPECT_EQ(ok, c.refusal == nullptr) << c.what << ": " << why.str();
    if (c.refusal) {
      EXPECT_EQ(why.str(), "descriptor " + std::to_string(c.fd) + " " + c.refusal) << c.what;
    }
  }
}

// The call log, the sysop's terminal, any file the door opens after its start: never a line,
// even where its number is the one a setting names.
TEST_F(InheritedDescriptorsTest, ADescriptorTheDoorOpenedItselfIsNeverTheCallers) {
  Fds fds;
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  fds.Keep(pair[0]);
  int given = fds.Keep(pair[1]);
  host::NoteInheritedDescriptors();
  int own[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, own), 0);
  fds.Keep(own[0]);
  fds.Keep(own[1]);
  Str255 why;
  EXPECT_TRUE(host::CheckInheritedLineFd(given, why)) << why.str();
  EXPECT_FALSE(host::CheckInheritedLineFd(own[1], why));
  std::string text = why.str();
  EXPECT_EQ(text.rfind("descriptor " + std::to_string(own[1]) +
                           " was not handed to the door (the door opened it itself); ",
                       0),
            0u)
      << text;
  // The sysop is told which descriptors could be the line.
  EXPECT_NE(text.find(std::to_string(given)), std::string::npos) << text;

  // An inherited descriptor closed and its number taken by one of the door's own.
  close(given);
  fds.open.erase(std::find(fds.open.begin(), fds.open.end(), given));
  dir.Write("log", "");
  int reused = fds.Keep(open((dir.path() + "/log").c_str(), O_WRONLY | O_APPEND));
  ASSERT_EQ(reused, given);
  EXPECT_FALSE(host::CheckInheritedLineFd(reused, why));
  EXPECT_NE(why.str().find("was not handed to the door"), std::string::npos) << why.str();
}

// Through the settings: a refused descriptor is a report naming the setting, and nothing is
// written to it (DOOR_CHARSET=auto would ask the caller's terminal first).
TEST_F(InheritedDescriptorsTest, ARefusedDescriptorIsLeftUnchanged) {
  Fds fds;
  dir.Write("host.file", "the host's own file");
  int file = fds.Keep(open((dir.path() + "/host.file").c_str(), O_RDWR));
  host::NoteInheritedDescriptors();
  host::SetLineCharset(host::Charset::kAuto);
  std::string setting = "fd:" + std::to_string(file) + ",raw";
  Str255 error;
  EXPECT_FALSE(host::AttachLine(1, setting, error));
  EXPECT_EQ(error.str(), setting + ": descriptor " + std::to_string(file) +
                             " is a regular file, not a caller's line" +
                             error.str().substr(error.str().find(';')))
      << error.str();
  Str255 door32Error;
  EXPECT_FALSE(platform::AttachInheritedLine(1, file, true, door32Error));
  EXPECT_EQ(door32Error.str().rfind("descriptor " + std::to_string(file) + " is a regular file", 0),
            0u)
      << door32Error.str();
  EXPECT_EQ(host::LineFd(1), -1);
  host::SetLineCharset(host::Charset::kCp437);
  EXPECT_EQ(testing_support::ReadWholeFile(dir.path() + "/host.file"), "the host's own file");
}

// The sysop's terminal gives itself up through its registration, which sees a handed-over
// descriptor before the line takes it, and only one the checks let through.
TEST_F(InheritedDescriptorsTest, TheRegisteredGiveUpSeesTheDescriptorBeforeTheLine) {
  static int asked, lineFdWhenAsked;
  asked = lineFdWhenAsked = -2;
  host::SetBeforeInheritedLine([](int fd) {
    asked = fd;
    lineFdWhenAsked = host::LineFd(1);
    return false;
  });
  Fds fds;
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  fds.Keep(pair[0]);
  fds.Keep(pair[1]);
  dir.Write("host.file", "the host's own file");
  int file = fds.Keep(open((dir.path() + "/host.file").c_str(), O_RDWR));
  host::NoteInheritedDescriptors();
  Str255 error;
  EXPECT_FALSE(platform::AttachInheritedLine(1, file, false, error));
  EXPECT_EQ(asked, -2);  // refused before anything was told of it
  EXPECT_TRUE(platform::AttachInheritedLine(1, pair[0], false, error)) << error.str();
  EXPECT_EQ(asked, pair[0]);
  EXPECT_EQ(lineFdWhenAsked, -1);  // COM1 had no line yet
  EXPECT_NE(host::LineFd(1), -1);
  host::SetBeforeInheritedLine(nullptr);
}

// The report of a large handle is whole.
TEST_F(InheritedDescriptorsTest, ALargeHandleIsReportedWhole) {
  Str255 error;
  EXPECT_FALSE(platform::AttachInheritedLine(1, 2147483647, true, error));
  EXPECT_EQ(error.str(), "descriptor 2147483647 is not open");
  EXPECT_FALSE(platform::AttachInheritedLine(1, -1, true, error));
  EXPECT_EQ(error.str(), "descriptor -1 is not open");
}

}  // namespace
