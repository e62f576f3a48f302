// The door kit's test kit over the door's own test support: the scripted line, the scripted
// session, the reset of everything, the local screen and the manual clock.
#include "quenlow/testing.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/call_log.h"
#include "platform/clock/clock.h"
#include "platform/dos.h"
#include "platform/idle.h"
#include "platform/testing/door_run.h"
#include "platform/testing/dos_text.h"
#include "platform/testing/screen_text.h"
#include "platform/testing/test_line.h"
#include "runtime/door_body.h"
#include "testing/reset_all.h"
#include "testing/scripted_session.h"
#include "testing/sfdoors_dat.h"

namespace quenlow::testing {
namespace {

namespace ts = testing_support;

// The folder that holds the configuration and drop file of the next run, made once and
// removed when the test program ends.
std::string folder;
bool lineAttached = false;
bool feederRegistered = false;
std::int64_t clockBase = 0;
std::int64_t autoAdvanceNs = 0;
// Where the script stood when the stuck check last looked, on a moving clock: the step next to
// be fed, the clock and the real time then (-1: not yet measured since that step).
std::size_t markNext = 0;
std::int64_t markClockNs = -1;
std::int64_t markRealNs = 0;

// On a moving clock a door waits on for as long as the clock's time allows: it is stuck once a
// day of the clock's time, or a minute of real time (a clock moved by a few nanoseconds at each
// read), has gone by without a step fed, or since the script ran out. On a standing clock the
// session's count of idle waits decides.
constexpr std::int64_t kStuckClockNs = 24LL * 3600 * 1000000000;
constexpr std::int64_t kStuckRealNs = 60LL * 1000000000;
// The clock is looked at only every so many idle waits, so that a clock moved at every read
// runs as it would without the check.
constexpr long kStuckLookEvery = 256;

std::int64_t RealNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void Feed() {
  ts::FeedSession();
  if (autoAdvanceNs == 0) return;
  const ts::SessionState& s = ts::Session();
  if (s.next != markNext) {
    markNext = s.next;
    markClockNs = -1;
  }
  long waits = s.next >= s.steps.size() ? s.idleAfterEnd : s.stalledWaits;
  if (waits == 0 || waits % kStuckLookEvery != 0) return;
  std::int64_t now = clockwork::MonotonicNs();
  std::int64_t real = RealNs();
  if (markClockNs < 0) {
    markClockNs = now;
    markRealNs = real;
    return;
  }
  if (now - markClockNs > kStuckClockNs || real - markRealNs > kStuckRealNs)
    ts::FailSession("scripted session stuck: " + ts::StuckReason());
}

// The call log of a run: a file of the kit's own, never the one DOOR_LOG names for the tests.
std::string CallLogPath();

// Each line of a call-log file, without its line end.
std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::string text;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  char buf[4096];
  ssize_t n = 0;
  while (fd >= 0 && (n = read(fd, buf, sizeof buf)) > 0)
    text.append(buf, static_cast<std::size_t>(n));
  if (fd >= 0) close(fd);
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

void RemoveFolder() {
  if (folder.empty()) return;
  unlink((folder + "/door.cfg").c_str());
  unlink((folder + "/SFDOORS.DAT").c_str());
  unlink((folder + "/call.log").c_str());
  rmdir(folder.c_str());
  folder.clear();
}

const std::string& Folder() {
  if (!folder.empty()) return folder;
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quenlow-kit-XXXXXX";
  if (!mkdtemp(pattern.data())) {
    std::perror("quenlow::testing: cannot make a temporary folder");
    std::abort();
  }
  folder = pattern;
  std::atexit(RemoveFolder);
  return folder;
}

std::string CallLogPath() {
  return Folder() + "/call.log";
}

void WriteFile(const std::string& path, const std::string& bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  bool ok = fd >= 0 && write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  if (fd >= 0) ok = close(fd) == 0 && ok;
  if (!ok) {
    std::perror(("quenlow::testing: cannot write " + path).c_str());
    std::abort();
  }
}

}  // namespace

void ResetDoor() {
  StopTestNode();
  ts::ResetAll();  // also forgets the idle work, the feeder among it
  // No caller from an earlier test: a run without StartCaller finds no configuration.
  if (!folder.empty()) {
    unlink((folder + "/door.cfg").c_str());
    unlink((folder + "/SFDOORS.DAT").c_str());
    unlink((folder + "/call.log").c_str());
  }
  lineAttached = false;
  feederRegistered = false;
  autoAdvanceNs = 0;
  ts::Session() = ts::SessionState{};
  clockBase = clockwork::MonotonicNs();
}

void StartCaller(const TestCaller& caller) {
  const std::string& dir = Folder();
  bool remote = caller.rate != 0;
  WriteFile(dir + "/SFDOORS.DAT",
            ts::SfdoorsDat({.name = caller.name ? caller.name : "",
                            .rate = caller.rate,
                            .comPort = remote ? 1 : 0,
                            .minutesLeft = caller.minutesLeft,
                            .ansi = caller.ansi,
                            .securityLevel = caller.securityLevel,
                            .errorCorrected = caller.errorCorrected ? "TRUE" : "FALSE",
                            .node = caller.node}));
  WriteFile(dir + "/door.cfg", ts::Dos({"SF", ts::DosFolder(dir), "", "", "0"}));
  if (remote) ts::AttachTestLine(1);
  lineAttached = remote;
}

void StartCaller(std::int32_t rate, bool ansi) {
  TestCaller caller;
  caller.rate = rate;
  caller.ansi = ansi;
  StartCaller(caller);
}

// The steps (Keys, CallerSends, ...) are built in testing/steps.cpp.

ScriptedRun RunScripted(const DoorProgram& program, std::vector<Step> steps) {
  ScriptedRun run;
  std::string fault = ts::ScriptFault(steps);
  if (!fault.empty()) {
    run.failure = "quenlow::testing: script refused: " + fault;
    std::fprintf(stderr, "%s\n", run.failure.c_str());
    return run;
  }
  ts::SessionState& session = ts::Session();
  session = ts::SessionState{};
  session.steps = std::move(steps);
  session.lineAttached = lineAttached;
  if (autoAdvanceNs != 0) session.stuckLimit = LONG_MAX;  // the clock's time decides (Feed)
  markNext = 0;
  markClockNs = -1;
  if (!feederRegistered) {
    idle::AddBeforeWait(Feed);
    feederRegistered = true;
  }
  std::string config = ts::DosFolder(Folder()) + "door.cfg";  // a DOS path, as a BBS passes it
  const char* argv[] = {program.name ? program.name : "door", config.c_str()};
  dos::SetCommandLine(2, argv);
  // The run's call log goes to the kit's own file, whatever DOOR_LOG the test program has.
  std::string logPath = CallLogPath();
  WriteFile(logPath, "");
  const char* had = std::getenv("DOOR_LOG");
  std::string saved = had ? had : "";
  setenv("DOOR_LOG", logPath.c_str(), 1);
  calllog::SetReportName(argv[0]);
  calllog::StartCallLog();
  if (had)
    setenv("DOOR_LOG", saved.c_str(), 1);
  else
    unsetenv("DOOR_LOG");
  dos::CaptureStdOutput(&run.console);
  run.exitCode = dos::RunDosProgram([&] {
    RunDoorBody(program);
    run.returned = true;
  });
  dos::CaptureStdOutput(nullptr);
  run.sent = ts::SessionSent();
  run.failure = ts::SessionFailure();
  run.log = ReadLines(logPath);
  return run;
}

ScriptedRun RunScripted(void (*body)(), std::vector<Step> steps) {
  return RunScripted(DoorProgram{"door", "0", body}, std::move(steps));
}

std::string ScreenRow(int row) {
  return ts::RowTrimmed(row);
}
char CharAt(int col, int row) {
  return static_cast<char>(ts::CharAt(col, row));
}
std::uint8_t AttrAt(int col, int row) {
  return ts::AttrAt(col, row);
}

void AdvanceSeconds(std::int64_t seconds) {
  clockwork::AdvanceSeconds(seconds);
}
void AdvanceMs(std::int64_t ms) {
  clockwork::AdvanceMs(ms);
}
void SetAutoAdvanceNs(std::int64_t ns) {
  clockwork::SetAutoAdvanceNs(ns);
  autoAdvanceNs = ns;
  // Turned on inside a run (from an AtIdle step) too: the clock's time decides when it is stuck.
  if (ns != 0) ts::Session().stuckLimit = LONG_MAX;
}
void SetTimeOfDay(int hour, int minute, int second) {
  clockwork::UseManualClock(hour, minute, second);
  autoAdvanceNs = 0;
  clockBase = clockwork::MonotonicNs();
}
double ClockSeconds() {
  return static_cast<double>(clockwork::MonotonicNs() - clockBase) / 1e9;
}

}  // namespace quenlow::testing
