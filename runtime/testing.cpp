// The door kit's test kit over the door's own test support: the scripted line, the scripted
// session, the reset of everything, the local screen and the manual clock.
#include "quenlow/testing.h"

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/clock/clock.h"
#include "platform/dos.h"
#include "platform/idle.h"
#include "platform/testing/screen_text.h"
#include "platform/testing/test_line.h"
#include "runtime/door_body.h"
#include "testing/reset_all.h"
#include "testing/scripted_session.h"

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
std::int64_t scriptEndNs = -1;  // the clock when the script ran out (-1: not yet)

// Once the script has run out, a door still waiting is stuck: on a standing clock after a run of
// idle waits (the session's own count), on a moving one after a day of the clock's time.
constexpr std::int64_t kStuckClockNs = 24LL * 3600 * 1000000000;

void Feed() {
  ts::FeedSession();
  if (autoAdvanceNs == 0 || !ts::SessionDone()) return;
  std::int64_t now = clockwork::MonotonicNs();
  if (scriptEndNs < 0) scriptEndNs = now;
  if (now - scriptEndNs > kStuckClockNs) dos::Halt(kStuckExit);
}

void RemoveFolder() {
  if (folder.empty()) return;
  unlink((folder + "/door.cfg").c_str());
  unlink((folder + "/SFDOORS.DAT").c_str());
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

void WriteFile(const std::string& path, const std::string& bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  bool ok = fd >= 0 && write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  if (fd >= 0) ok = close(fd) == 0 && ok;
  if (!ok) {
    std::perror(("quenlow::testing: cannot write " + path).c_str());
    std::abort();
  }
}

std::string Lines(std::initializer_list<std::string> lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\r\n";
  return s;
}

// The folder as a DOS path on drive C: / unless DOOR_DRIVE_C names another Linux folder, and
// then the folder must lie in it.
std::string DosFolder(const std::string& linux) {
  const char* c = std::getenv("DOOR_DRIVE_C");
  std::string root = c && *c ? c : "/";
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  std::string rest = linux;
  if (root != "/") {
    if (linux.compare(0, root.size() + 1, root + "/") != 0) {
      std::fprintf(stderr, "quenlow::testing: %s is not on drive C (DOOR_DRIVE_C=%s)\n",
                   linux.c_str(), root.c_str());
      std::abort();
    }
    rest = linux.substr(root.size());
  }
  std::string s = "C:";
  for (char ch : rest) s.push_back(ch == '/' ? '\\' : ch);
  if (s.back() != '\\') s.push_back('\\');
  return s;
}

ts::SessionStep ToSession(const Step& s) {
  using K = ts::SessionStep::Kind;
  K kind = K::kKeys;
  switch (s.kind) {
    case Step::Kind::kKeys:
      kind = K::kKeys;
      break;
    case Step::Kind::kExtendedKey:
      kind = K::kExtendedKey;
      break;
    case Step::Kind::kCaller:
      kind = K::kCaller;
      break;
    case Step::Kind::kCarrierOff:
      kind = K::kCarrierOff;
      break;
    case Step::Kind::kAtIdle:
      kind = K::kCallback;
      break;
  }
  return {kind, s.bytes, s.scan, s.afterSent, s.callback};
}

}  // namespace

void ResetDoor() {
  ts::ResetAll();  // also forgets the idle work, the feeder among it
  // No caller from an earlier test: a run without StartCaller finds no configuration.
  if (!folder.empty()) {
    unlink((folder + "/door.cfg").c_str());
    unlink((folder + "/SFDOORS.DAT").c_str());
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
  // SFDOORS.DAT: the caller's name (2), rate (5), COM port (6), minutes left (7), ANSI (10),
  // security level (11), error correction (21) and node (24).
  WriteFile(dir + "/SFDOORS.DAT", Lines({"1",
                                         caller.name,
                                         "",
                                         "",
                                         std::to_string(caller.rate),
                                         remote ? "1" : "0",
                                         std::to_string(caller.minutesLeft),
                                         "",
                                         "",
                                         caller.ansi ? "TRUE" : "FALSE",
                                         std::to_string(caller.securityLevel),
                                         "",
                                         "",
                                         "",
                                         "",
                                         "",
                                         "",
                                         "",
                                         "",
                                         "",
                                         caller.errorCorrected ? "TRUE" : "FALSE",
                                         "",
                                         "",
                                         std::to_string(caller.node)}));
  WriteFile(dir + "/door.cfg", Lines({"SF", DosFolder(dir), "", "", "0"}));
  if (remote) ts::AttachTestLine(1);
  lineAttached = remote;
}

void StartCaller(std::int32_t rate, bool ansi) {
  TestCaller caller;
  caller.rate = rate;
  caller.ansi = ansi;
  StartCaller(caller);
}

Step Keys(std::string_view keys) {
  return {Step::Kind::kKeys, std::string(keys), 0, {}, nullptr};
}
Step KeysAfter(std::string_view keys, std::string_view afterSent) {
  return {Step::Kind::kKeys, std::string(keys), 0, std::string(afterSent), nullptr};
}
Step ExtendedKey(std::uint8_t scan) {
  return {Step::Kind::kExtendedKey, {}, scan, {}, nullptr};
}
Step CallerSends(std::string_view bytes, std::string_view afterSent) {
  return {Step::Kind::kCaller, std::string(bytes), 0, std::string(afterSent), nullptr};
}
Step CarrierOff() {
  return {Step::Kind::kCarrierOff, {}, 0, {}, nullptr};
}
Step AtIdle(void (*callback)(), std::string_view afterSent) {
  return {Step::Kind::kAtIdle, {}, 0, std::string(afterSent), callback};
}

ScriptedRun RunScripted(const DoorProgram& program, std::vector<Step> steps) {
  ScriptedRun run;
  ts::SessionState& session = ts::Session();
  session = ts::SessionState{};
  for (const Step& s : steps) session.steps.push_back(ToSession(s));
  session.lineAttached = lineAttached;
  if (autoAdvanceNs != 0) session.stuckLimit = LONG_MAX;  // the clock's time decides (Feed)
  scriptEndNs = -1;
  if (!feederRegistered) {
    idle::AddBeforeWait(Feed);
    feederRegistered = true;
  }
  std::string config = DosFolder(Folder()) + "door.cfg";  // a DOS path, as a BBS passes it
  const char* argv[] = {program.name ? program.name : "door", config.c_str()};
  dos::SetCommandLine(2, argv);
  dos::CaptureStdOutput(&run.console);
  run.exitCode = dos::RunDosProgram([&] {
    RunDoorBody(program);
    run.returned = true;
  });
  dos::CaptureStdOutput(nullptr);
  run.sent = ts::SessionSent();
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
