// The DOS program's surroundings on Linux: environment, command line, the local console's
// standard output and input, time of day, current drive and directory, running a program, and
// program end with the exit-hook chain.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/big_data.h"
#include "platform/clock/clock.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/host/console/terminal.h"
#include "platform/host/dos/dos_files.h"
#include "platform/host/dos/dos_path.h"
#include "platform/host/line/line_setting.h"
#include "platform/host/log/call_log_hooks.h"
#include "platform/host/process/child_fds.h"
#include "platform/host/process/signals.h"
#include "platform/host/process/startup_fault.h"
#include "platform/idle.h"

namespace quenlow::dos {

void ResetFileErrorForTest();

namespace {

// ---- Command line ----
constexpr int kMaxParams = 64;
QUENLOW_BIG_DATA Str255 params[kMaxParams + 1];
int paramCount = 0;

// ---- Standard input/output for tests ----
std::string* stdoutSink = nullptr;
const char* testInput = nullptr;
bool testInputSet = false;

// ---- Program end ----
struct ProgramEnd {};
ExitProc exitProc = nullptr;
int exitCode = 0;
int runError = 0;
int lastRunError = 0;
constexpr int kMaxFinalWork = 8;
void (*finalWork[kMaxFinalWork])();
int finalWorkCount = 0;
void (*execBefore)() = nullptr;
void (*execAfter)() = nullptr;

void SplitTail(std::string_view tail) {
  std::size_t i = 0;
  while (i < tail.size() && paramCount < kMaxParams) {
    while (i < tail.size() && static_cast<unsigned char>(tail[i]) <= 0x20) ++i;
    std::size_t j = i;
    while (j < tail.size() && static_cast<unsigned char>(tail[j]) > 0x20) ++j;
    if (j > i) params[++paramCount] = Str255(tail.substr(i, j - i));
    i = j;
  }
}

const char* RunErrorText(int code) {
  switch (code) {
    case kFileNotFound:
      return "File not found";
    case kPathNotFound:
      return "Path not found";
    case kAccessDenied:
      return "File access denied";
    case kDiskReadError:
      return "Disk read error";
    case kFileNotOpen:
      return "File not open";
    case kInvalidNumber:
      return "Invalid numeric format";
    default:
      return "I/O error";
  }
}

}  // namespace

// ---- Environment and command line ----------------------------------------------------------

Str255 GetEnv(std::string_view name) {
  char key[256];
  std::size_t n = name.size() < sizeof key - 1 ? name.size() : sizeof key - 1;
  std::memcpy(key, name.data(), n);
  key[n] = '\0';
  const char* v = std::getenv(key);
  return v ? Str255(std::string_view(v)) : Str255();
}

int ParamCount() {
  return paramCount;
}

Str255 ParamStr(int n) {
  return (n >= 0 && n <= paramCount) ? params[n] : Str255();
}

void SetCommandLine(std::string_view programName, std::string_view tail) {
  paramCount = 0;
  params[0] = Str255(programName);
  SplitTail(tail);
}

void SetCommandLine(int argc, const char* const* argv) {
  // DOS hands a program one command tail and splits it on blanks; so does this.
  paramCount = 0;
  params[0] = Str255(argc > 0 ? std::string_view(argv[0]) : std::string_view());
  for (int i = 1; i < argc; ++i) SplitTail(argv[i]);
}

// ---- Standard output and input --------------------------------------------------------------

void StdWrite(std::string_view bytes) {
  if (stdoutSink) stdoutSink->append(bytes);
  crt::Write(bytes);
}

void StdWrite(const Str255& s) {
  StdWrite(s.view());
}

void StdWriteLn(std::string_view bytes) {
  StdWrite(bytes);
  StdWrite(std::string_view("\r\n", 2));
}

bool StdReadLine(Str255& line) {
  line.clear();
  if (testInputSet) {
    if (!testInput || !*testInput) return false;
    while (*testInput && *testInput != '\r') line.push_back(*testInput++);
    if (*testInput == '\r') ++testInput;
    return true;
  }
  return crt::ReadLine(line);
}

void CaptureStdOutput(std::string* sink) {
  stdoutSink = sink;
}

void SetStdInputForTest(const char* text) {
  testInput = text;
  testInputSet = text != nullptr;
}

// ---- Time of day ----------------------------------------------------------------------------

TimeOfDay GetTime() {
  idle::NotePoll(idle::Poll::kTimeOfDay);  // the door's waits read the clock in their busy polls
  std::int32_t c = clockwork::TimeOfDayCentis();
  TimeOfDay t;
  t.hundredths = static_cast<std::uint16_t>(c % 100);
  c /= 100;
  t.second = static_cast<std::uint16_t>(c % 60);
  c /= 60;
  t.minute = static_cast<std::uint16_t>(c % 60);
  t.hour = static_cast<std::uint16_t>(c / 60);
  return t;
}

// ---- Current drive and directory ------------------------------------------------------------

int GetCurrentDrive() {
  return DriveOfWorkingDirectory();
}

void SetCurrentDrive(int drive) {
  if (drive == GetCurrentDrive()) return;
  const char* root = DriveRoot(drive);
  if (root && chdir(root) != 0) {
    // DOS ignores a drive it cannot select.
  }
}

Str255 GetCurrentDir() {
  int drive = GetCurrentDrive();
  char cwd[kHostPathMax];
  Str255 out;
  out.push_back(static_cast<char>('A' + drive));
  out.append(":\\");
  if (!getcwd(cwd, sizeof cwd)) return out;
  const char* root = DriveRoot(drive);
  std::size_t rootLen = root ? std::strlen(root) : 0;
  while (rootLen > 1 && root[rootLen - 1] == '/') --rootLen;
  const char* rest = cwd + (rootLen > 1 ? rootLen : 0);
  while (*rest == '/') ++rest;
  for (; *rest; ++rest) out.push_back(*rest == '/' ? '\\' : *rest);
  return out;
}

void ChangeDir(const Str255& dosPath) {
  char path[kHostPathMax];
  if (PendingIoError()) return;
  if (!MapPath(dosPath.view(), path, sizeof path) || chdir(path) != 0) SetIoError(kPathNotFound);
}

// ---- Running a program ----------------------------------------------------------------------

void RegisterExecHooks(void (*before)(), void (*after)()) {
  execBefore = before;
  execAfter = after;
}

void Exec(const Str255& program, const Str255& commandLine) {
  char path[kHostPathMax];
  if (program.empty() || !MapPath(program.view(), path, sizeof path)) return;
  ExecHost(Str255(std::string_view(path)), commandLine);
}

void ExecHost(const Str255& program, const Str255& commandLine) {
  char path[kHostPathMax];
  if (program.empty()) return;
  std::memcpy(path, program.data, program.size());
  path[program.size()] = '\0';
  // The arguments: the program, then the command line split on blanks.
  char args[256];
  std::memcpy(args, commandLine.data, commandLine.size());
  args[commandLine.size()] = '\0';
  char* argv[130];
  int argc = 0;
  argv[argc++] = path;
  for (char* p = args; *p && argc < 129;) {
    while (*p && static_cast<unsigned char>(*p) <= 0x20) *p++ = '\0';
    if (!*p) break;
    argv[argc++] = p;
    while (*p && static_cast<unsigned char>(*p) > 0x20) ++p;
  }
  argv[argc] = nullptr;

  if (execBefore) execBefore();
  // Ctrl-C and Ctrl-\ typed in the program are for the program (host::BeginChildWait).
  host::BeginChildWait();
  // The program gets the sysop's terminal and nothing else of the door: where standard input,
  // output or error is a caller's line (the caller on stdio), the sysop's terminal takes its
  // place, or nothing at all, so that no caller's byte can reach the program.
  int programFd = host::TerminalProgramFd();
  bool replace[3];
  for (int fd = 0; fd < 3; ++fd) replace[fd] = host::IsCallerLine(fd);
  pid_t pid = fork();
  if (pid == 0) {
    int nothing = -1;
    for (int fd = 0; fd < 3; ++fd) {
      if (!replace[fd]) continue;
      if (programFd >= 0) {
        dup2(programFd, fd);
      } else {
        if (nothing < 0) nothing = open("/dev/null", O_RDWR);
        if (nothing >= 0) dup2(nothing, fd);
      }
    }
    // Whatever its number: a caller's line on descriptor 1500 is closed as well as one on 5.
    host::CloseDescriptorsAbove2();
    host::SetChildSignalDispositions();
    execv(path, argv);
    _exit(127);
  }
  if (pid > 0) {
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  host::EndChildWait();
  if (execAfter) execAfter();
}

// ---- Program end ----------------------------------------------------------------------------

ExitProc GetExitProc() {
  return exitProc;
}
void SetExitProc(ExitProc hook) {
  exitProc = hook;
}

void Halt(int code) {
  exitCode = code;
  throw ProgramEnd{};
}

void RunError(int code) {
  runError = code;
  exitCode = code;
  throw ProgramEnd{};
}

void AddFinalWork(void (*work)()) {
  for (int i = 0; i < finalWorkCount; ++i)
    if (finalWork[i] == work) return;
  if (finalWorkCount >= kMaxFinalWork) host::RegistrationPastCap("final works", kMaxFinalWork);
  finalWork[finalWorkCount++] = work;
}

int RunDosProgram(ProgramBody body) {
  exitCode = 0;
  runError = 0;
  try {
    if (body.function) {
      body.function();
    } else {
      body.call(body.callable);
    }
  } catch (const ProgramEnd&) {
  }
  // The exit-hook chain: take the hook, clear the slot, call it; again while one is installed.
  while (exitProc) {
    ExitProc hook = exitProc;
    exitProc = nullptr;
    try {
      hook();
    } catch (const ProgramEnd&) {
      // A hook that halts ends only itself; the chain goes on.
    }
  }
  calllog::LogProgramEnd(runError, RunErrorText(runError));
  lastRunError = runError;
  if (runError) {
    char text[96];
    std::snprintf(text, sizeof text, "Runtime error %d: %s.", runError, RunErrorText(runError));
    StdWriteLn(text);
  }
  for (int i = 0; i < finalWorkCount; ++i) finalWork[i]();
  return exitCode;
}

int LastRunError() {
  return lastRunError;
}

void ResetDosForTest() {
  exitProc = nullptr;
  exitCode = 0;
  runError = 0;
  lastRunError = 0;
  finalWorkCount = 0;
  stdoutSink = nullptr;
  testInput = nullptr;
  testInputSet = false;
  execBefore = execAfter = nullptr;
  paramCount = 0;
  params[0] = Str255();
  ResetFileErrorForTest();
  ResetBareLfFiles();
}

}  // namespace quenlow::dos
