// DoorRunOnLine on a real socket line: the program's exit status, and what ends it and the call
// (the sysop's F9, the time limit, lost carrier), a local logon's run, a program that cannot
// start.
#include "quenlow/run_on_line.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "door/core/door_info.h"
#include "door/output/kit_texts.h"
#include "door/serial/com.h"
#include "platform/call_log.h"
#include "platform/console.h"
#include "platform/host/line/lines.h"
#include "platform/testing/door_run.h"
#include "platform/testing/temp_dir.h"
#include "testing/line_test_support.h"
#include "testing/reset_all.h"

namespace {

using testing_support::DoorRun;
using testing_support::RunAsDoor;

class RunOnLineTest : public testing::Test {
 protected:
  void SetUp() override {
    testing_support::ResetAll();
    log = dir.path() + "/door.log";
    setenv("DOOR_LOG", log.c_str(), 1);
    calllog::StartCallLog();
    door.timeOn = TimeOn{12, 0, 0};  // the caller entered now, an hour to go
    door.minutesLeft = 60;
  }
  void TearDown() override {
    host::CloseLines();
    if (caller >= 0) close(caller);
    calllog::ResetCallLogForTest();
    unsetenv("DOOR_LOG");
    testing_support::ResetAll();
  }
  // The caller on a plain socket on COM1.
  void RemoteCaller() {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    caller = pair[1];
    Str255 error;
    ASSERT_TRUE(host::AttachLine(1, "fd:" + std::to_string(pair[0]) + ",raw", error))
        << error.str();
    door.comPort = 1;
    door.baudRate = 38400;
    ComOpen(1);
    ComSetup(38400, 8, 0, 1);
  }
  std::string Log() { return testing_support::ReadWholeFile(log); }
  testing_support::TempDir dir;
  std::string log;
  int caller = -1;
};

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST_F(RunOnLineTest, TheProgramsExitStatusIsReturned) {
  RemoteCaller();
  const char* const argv[] = {"sh", "-c", "exit 3", nullptr};
  EXPECT_EQ(DoorRunOnLine(argv), 3);
  const char* const killed[] = {"sh", "-c", "kill -TERM $$", nullptr};
  EXPECT_EQ(DoorRunOnLine(killed), 128 + SIGTERM);
}

TEST_F(RunOnLineTest, AProgramThatCannotRunIsReportedAndMinusOne) {
  RemoteCaller();
  const char* const none[] = {nullptr};
  EXPECT_EQ(DoorRunOnLine(none), -1);
  EXPECT_NE(Log().find("cannot run"), std::string::npos) << Log();
  // Not found on PATH: nothing ran.
  const char* const missing[] = {"no-such-program-here", nullptr};
  EXPECT_EQ(DoorRunOnLine(missing), -1);
  EXPECT_NE(Log().find("cannot run no-such-program-here: no such program"), std::string::npos)
      << Log();
  // The line is the door's again.
  line_test::SendAll(caller, "k");
  EXPECT_EQ(line_test::DoorRead(1), "k");
}

// What ends the program and the call while it runs, and the call log's words for it.
std::thread hangUp;  // the caller who hangs up meanwhile

struct EndCase {
  const char* name;
  void (*arrange)(int caller);
  const char* logged;
};

TEST_F(RunOnLineTest, F9TheTimeLimitAndLostCarrierEndTheProgramAndTheCall) {
  const EndCase cases[] = {
      {"F9", [](int) { crt::PushExtendedKey(0x43); }, "end: the sysop's F9"},
      {"time", [](int) { door.minutesLeft = 0; }, "end: time used up"},
      {"carrier",
       [](int fd) {
         // Hangs up once the program has written its first byte.
         hangUp = std::thread([fd] {
           line_test::ReadFor(fd, 1, 10000);
           shutdown(fd, SHUT_RDWR);
         });
       },
       "end: carrier lost"},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    RemoteCaller();
    c.arrange(caller);
    auto start = std::chrono::steady_clock::now();
    DoorRun run = RunAsDoor([] {
      const char* const argv[] = {"sh", "-c", "echo x; exec sleep 30", nullptr};
      DoorRunOnLine(argv);
    });
    if (hangUp.joinable()) hangUp.join();
    EXPECT_FALSE(run.returned);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_LT(Since(start), 20.0);  // the program did not run out its 30 seconds
    EXPECT_NE(Log().find(c.logged), std::string::npos) << Log();
  }
}

// The time limit that ends a program ends the call with the door's own words for it.
TEST_F(RunOnLineTest, TheTimeLimitShowsTheDoorsOwnText) {
  quenlow::DoorTexts texts;
  texts.timeUp = "The sands of your hourglass have run out.";
  SetKitTexts(texts);
  RemoteCaller();
  door.minutesLeft = 0;
  DoorRun run = RunAsDoor([] {
    const char* const argv[] = {"sh", "-c", "echo x; exec sleep 30", nullptr};
    DoorRunOnLine(argv);
  });
  EXPECT_FALSE(run.returned);
  std::string got;
  line_test::WaitUntil([&] {
    got += line_test::ReadFor(caller, 1, 50);
    return got.find("run out.") != std::string::npos;
  });
  EXPECT_NE(got.find("The sands of your hourglass have run out."), std::string::npos) << got;
  EXPECT_EQ(got.find("Sorry, your time has expired!"), std::string::npos);
}

TEST_F(RunOnLineTest, AltDPressedWhileTheProgramRunsOpensTheShellAfterIt) {
  RemoteCaller();
  // The sysop's "shell" notes whether the program had finished when it ran.
  std::string shell = dir.path() + "/shell";
  std::string done = dir.path() + "/program-done";
  std::string after = dir.path() + "/shell-after-program";
  FILE* f = std::fopen(shell.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fprintf(f, "#!/bin/sh\n[ -e '%s' ] && : > '%s'\n", done.c_str(), after.c_str());
  std::fclose(f);
  chmod(shell.c_str(), 0755);
  setenv("SHELL", shell.c_str(), 1);
  unsetenv("COMSPEC");
  crt::PushExtendedKey(0x20);  // Alt+D
  std::string script = "sleep 0.2; : > '" + done + "'";
  const char* const argv[] = {"sh", "-c", script.c_str(), nullptr};
  EXPECT_EQ(DoorRunOnLine(argv), 0);
  unsetenv("SHELL");
  EXPECT_EQ(access(after.c_str(), F_OK), 0);
  EXPECT_NE(line_test::ReadFor(caller, 200, 300).find("Your sysop has dropped to DOS"),
            std::string::npos);
}

TEST_F(RunOnLineTest, ALocalLogonRunsTheProgramOnTheConsole) {
  door.comPort = 0;
  door.baudRate = 0;
  const char* const argv[] = {"sh", "-c", "exit 5", nullptr};
  EXPECT_EQ(DoorRunOnLine(argv), 5);
}

}  // namespace
