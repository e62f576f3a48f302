// The door takes its memory at start-up and allocates nothing later: a whole notice run after
// DoorInit (screen clear, the SFDOORS.DAT check, the notice file, the key wait, the exit hook)
// over a real socket line makes no heap allocation. Counted with a replaced allocator.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "door/core/door_info.h"
#include "door/output/door_output.h"
#include "door/startup/door_init.h"
#include "notice/notice.h"
#include "platform/call_log.h"
#include "platform/dos.h"
#include "platform/host/line/lines.h"
#include "platform/testing/counting_allocator.h"
#include "platform/testing/dos_text.h"
#include "platform/testing/temp_dir.h"
#include "quenlow/caller.h"
#include "quenlow/input.h"
#include "quenlow/line_input.h"
#include "quenlow/log.h"
#include "quenlow/shared_file.h"
#include "testing/reset_all.h"
#include "testing/sfdoors_dat.h"

using testing_support::allocations;
using testing_support::counting;

namespace {

// The caller's SFDOORS.DAT: Al Locator at 9600 bps on COM1, 30 minutes left.
std::string AlsDropFile() {
  return testing_support::SfdoorsDat({.name = "Al Locator",
                                      .rate = 9600,
                                      .comPort = 1,
                                      .minutesLeft = 30,
                                      .errorCorrected = "FALSE"});
}

// The door from DoorInit to DoorExit, as the notice program runs it, with the caller's key sent
// once the port is open (a byte before that is discarded): its exit code, the heap allocations
// made after DoorInit returned, and what it wrote on the local console.
struct CountedRun {
  int code = -1;
  long counted = -1;
  std::string console;
};

CountedRun RunTheDoorCounting(int callerEnd) {
  CountedRun run;
  dos::CaptureStdOutput(&run.console);
  run.code = dos::RunDosProgram([&] {
    DoorInit();
    if (write(callerEnd, "\r", 1) != 1) std::abort();
    allocations = 0;
    counting = true;
    DoorClearScreen();
    door.doorName = "Quenlow v1.3";
    CheckErrorCorrection();
    DoorExit();
    counting = false;
    run.counted = allocations.load();
  });
  counting = false;
  host::CloseLines();
  dos::CaptureStdOutput(nullptr);
  return run;
}

TEST(Allocations, NoneAfterStartUp) {
  testing_support::ResetAll();
  testing_support::TempDir dir;
  setenv("DOOR_DRIVE_Q", dir.path().c_str(), 1);
  setenv("SFPATH", "Q:\\", 1);
  dir.Write("door.cfg", testing_support::Dos({"SF", "Q:\\", "", "", "0"}));
  dir.Write("SFDOORS.DAT", AlsDropFile());
  std::string notice;
  for (int i = 0; i < 200; ++i)
    notice += "\x1b[1;3" + std::to_string(i % 8) + "mA line of the notice\r\n";
  std::string noticePath = dir.Write("NOEC.CLR", notice);

  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  Str255 error;
  ASSERT_TRUE(host::AttachLine(1, "fd:" + std::to_string(pair[1]), error)) << error.str();
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  dos::SetCommandLine("quenlow", "door.cfg");

  auto [code, counted, console] = RunTheDoorCounting(pair[0]);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(counted, 0) << "heap allocations after DoorInit returned; console: " << console;
  std::printf("heap allocations after DoorInit: %ld\n", counted);

  char buf[65536];
  ssize_t n = read(pair[0], buf, sizeof buf);
  EXPECT_GT(n, 0);  // the notice reached the caller
  close(pair[0]);
  ASSERT_EQ(chdir(cwd), 0);
  unsetenv("SFPATH");
  unsetenv("DOOR_DRIVE_Q");
  testing_support::ResetAll();
}

// The same over a DOOR32.SYS start-up with the call log on: the inherited descriptor opened by the
// reader, the log's end line written after DoorInit.
TEST(Allocations, NoneAfterStartUpWithDoor32AndTheCallLog) {
  testing_support::ResetAll();
  testing_support::TempDir dir;
  setenv("DOOR_DRIVE_Q", dir.path().c_str(), 1);
  setenv("SFPATH", "Q:\\", 1);
  std::string log = dir.path() + "/calls.log";
  setenv("DOOR_LOG", log.c_str(), 1);
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  dir.Write("door.cfg", testing_support::Dos({"DOOR32", "Q:\\", "", "", "0"}));
  dir.Write("DOOR32.SYS",
            "2\n" + std::to_string(pair[1]) + "\n9600\nBBS\n7\nAl Locator\nAl\n10\n30\n1\n1\n");
  dir.Write("SFDOORS.DAT", std::string(20, '\n') + "FALSE\n");
  std::string notice;
  for (int i = 0; i < 200; ++i) notice += "A line of the notice\r\n";
  dir.Write("NOEC.CLR", notice);
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  dos::SetCommandLine("quenlow", "door.cfg");
  calllog::StartCallLog();

  auto [code, counted, console] = RunTheDoorCounting(pair[0]);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(counted, 0) << "heap allocations after DoorInit returned; console: " << console;
  std::string logged = testing_support::ReadWholeFile(log);
  EXPECT_NE(logged.find("start: DOOR32, caller \"Al Locator\", 9600 bps, COM1: the inherited"),
            std::string::npos)
      << logged;
  EXPECT_NE(logged.find("end: the caller's key"), std::string::npos) << logged;
  close(pair[0]);
  ASSERT_EQ(chdir(cwd), 0);
  unsetenv("DOOR_LOG");
  unsetenv("SFPATH");
  unsetenv("DOOR_DRIVE_Q");
  testing_support::ResetAll();
}

// What the door kit gives a door program, after DoorInit over a real socket line with the call
// log on: a line read with its editing keys and a CR LF, a one-key choice, the shared file
// appended to and read back under its locks, a line in the call log, the caller's accessors,
// decoded keys (a sequence, a plain key, a read that times out).
TEST(Allocations, NoneInTheDoorKitsInputFilesAndLog) {
  testing_support::ResetAll();
  testing_support::TempDir dir;
  setenv("DOOR_DRIVE_Q", dir.path().c_str(), 1);
  setenv("SFPATH", "Q:\\", 1);
  std::string log = dir.path() + "/calls.log";
  setenv("DOOR_LOG", log.c_str(), 1);
  dir.Write("door.cfg", testing_support::Dos({"SF", "Q:\\", "", "", "0"}));
  dir.Write("SFDOORS.DAT", AlsDropFile());
  dir.Write("WALL.TXT", testing_support::Dos({"Bo: an older line", "Cy: the last line"}));
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  Str255 error;
  ASSERT_TRUE(host::AttachLine(1, "fd:" + std::to_string(pair[1]), error)) << error.str();
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  dos::SetCommandLine("quenlow", "door.cfg");
  calllog::StartCallLog();

  std::string console;
  long counted = -1;
  Str255 line;
  char chosen = 0;
  DoorKey keys[3] = {};
  int read = 0;
  bool appended = false;
  dos::CaptureStdOutput(&console);
  int code = dos::RunDosProgram([&] {
    DoorInit();
    const char typed[] = "Hello\x7f\x7f\x15Hi all\x1b[D!\r\ny\x1b[Bq";
    if (write(pair[0], typed, sizeof typed - 1) != static_cast<ssize_t>(sizeof typed - 1))
      std::abort();
    allocations = 0;
    counting = true;
    DoorWrite("Say something: ");
    line = DoorReadLine(70, LineEcho::kShow);
    DoorWrite("Add it? [Y/n] ");
    chosen = DoorChoice("YN", 'Y');
    keys[0] = DoorReadKey(-1);
    keys[1] = DoorReadKey(1000);
    keys[2] = DoorReadKey(0);
    Str255 record = DoorCallerName();
    record.append(": ");
    record.append(line);
    SharedFileError fileError;
    appended = SharedFileAppendLine("Q:\\WALL.TXT", record, fileError);
    static Str255 wall[10];
    read = SharedFileReadLastLines("Q:\\WALL.TXT", wall, 10, fileError);
    DoorLog(record.view());
    if (DoorCallerHasAnsi() && !DoorIsLocal() && DoorCallerRate() > 0 && DoorTimeLeft() > 0)
      DoorWriteLn("");
    DoorExit();
    counting = false;
    counted = allocations.load();
  });
  counting = false;
  host::CloseLines();
  dos::CaptureStdOutput(nullptr);

  EXPECT_EQ(code, 0);
  EXPECT_EQ(counted, 0) << "heap allocations after DoorInit returned; console: " << console;
  std::printf("heap allocations after DoorInit (line input, choice, shared file, log): %ld\n",
              counted);
  EXPECT_EQ(line, "Hi all!");
  EXPECT_EQ(chosen, 'Y');
  EXPECT_EQ(keys[0].kind, DoorKeyKind::kDown);
  EXPECT_EQ(keys[1].ch, 'q');
  EXPECT_EQ(keys[2].kind, DoorKeyKind::kNone);
  EXPECT_TRUE(appended);
  EXPECT_EQ(read, 3);
  EXPECT_EQ(
      testing_support::ReadWholeFile(dir.path() + "/WALL.TXT"),
      testing_support::Dos({"Bo: an older line", "Cy: the last line", "Al Locator: Hi all!"}));
  EXPECT_NE(testing_support::ReadWholeFile(log).find(": door: Al Locator: Hi all!\n"),
            std::string::npos);
  close(pair[0]);
  ASSERT_EQ(chdir(cwd), 0);
  unsetenv("DOOR_LOG");
  unsetenv("SFPATH");
  unsetenv("DOOR_DRIVE_Q");
  testing_support::ResetAll();
}

}  // namespace
