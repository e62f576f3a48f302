// A program on the caller's line (platform/line_program.h): the line handed over
// (platform/host/line/line_handover.h), the program forked into a session of its own with only
// its standard descriptors, its end seen through a pidfd.
#include "platform/line_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/clock/real_clock.h"
#include "platform/host/console/terminal.h"
#include "platform/host/line/line_handover.h"
#include "platform/host/process/child_fds.h"
#include "platform/host/process/signals.h"
#include "platform/idle.h"

namespace quenlow::lineprog {
namespace {

// Between SIGHUP and SIGKILL: a transfer program's time to tidy up.
constexpr int kGraceMs = 2000;

struct Run {
  pid_t pid = -1;
  int pidfd = -1;
  bool local = false;
  bool reaped = false;
  int status = 0;
};

Run run;

int StatusOf(int wstatus) {
  if (WIFEXITED(wstatus)) return WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) return 128 + WTERMSIG(wstatus);
  return -1;
}

bool Reap(bool block) {
  if (run.reaped) return true;
  if (run.pid < 0) return false;
  int wstatus = 0;
  pid_t r;
  do {
    r = waitpid(run.pid, &wstatus, block ? 0 : WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == run.pid) {
    run.reaped = true;
    run.status = StatusOf(wstatus);
    return true;
  }
  if (r < 0) {  // not our child any more: nothing to wait for
    run.reaped = true;
    run.status = -1;
    return true;
  }
  return false;
}

// Waits at most ms for the program's end.
bool WaitForEnd(int ms) {
  std::int64_t until = host::MonotonicNs() + std::int64_t{ms} * 1000000;
  while (!Reap(false)) {
    std::int64_t left = until - host::MonotonicNs();
    if (left <= 0) return false;
    int step = static_cast<int>(left / 1000000) + 1;
    if (run.pidfd >= 0) {
      pollfd p{run.pidfd, POLLIN, 0};
      poll(&p, 1, step);
    } else {
      poll(nullptr, 0, step < 10 ? step : 10);
    }
  }
  return true;
}

// The signal to the program and whatever it started (its own process group on a caller's line;
// on the local console it shares the door's, so only the program itself).
void Signal(int sig) {
  if (run.pid < 0) return;
  if (!run.local) kill(-run.pid, sig);
  if (!run.reaped) kill(run.pid, sig);
}

// What the program left running in its group once it ended: SIGHUP, then SIGKILL.
void EndLeftovers() {
  if (run.local || run.pid < 0 || kill(-run.pid, SIGHUP) != 0) return;
  std::int64_t until = host::MonotonicNs() + std::int64_t{kGraceMs} * 1000000;
  while (kill(-run.pid, 0) == 0 && host::MonotonicNs() < until) poll(nullptr, 0, 10);
  kill(-run.pid, SIGKILL);
}

void RestoreSide() {
  if (run.local) {
    host::EndChildWait();
    host::TerminalResume();
  } else {
    host::TakeLineBack();
  }
}

// The program's file as execvp would find it: argv[0] itself when it names a path, else the
// first executable of that name on PATH. Found before anything is handed over, so that a
// misspelt program is reported instead of run as an exit status of 127.
bool FindProgram(const char* name, char* path, std::size_t size) {
  if (std::strchr(name, '/')) {
    if (std::strlen(name) >= size || access(name, X_OK) != 0) return false;
    std::strcpy(path, name);
    return true;
  }
  const char* dirs = std::getenv("PATH");
  if (!dirs || !*dirs) dirs = "/usr/local/bin:/usr/bin:/bin";
  for (const char* p = dirs;;) {
    const char* end = std::strchr(p, ':');
    std::size_t len = end ? static_cast<std::size_t>(end - p) : std::strlen(p);
    int n = std::snprintf(path, size, "%.*s%s%s", static_cast<int>(len), p, len ? "/" : "", name);
    struct stat st {};
    if (n > 0 && static_cast<std::size_t>(n) < size && stat(path, &st) == 0 &&
        S_ISREG(st.st_mode) && access(path, X_OK) == 0)
      return true;
    if (!end) return false;
    p = end + 1;
  }
}

}  // namespace

bool Start(int com, const char* const argv[], Str255& problem) {
  run = Run{};
  if (!argv || !argv[0] || !argv[0][0]) {
    problem = Str255("no program named");
    return false;
  }
  char path[4096];
  if (!FindProgram(argv[0], path, sizeof path)) {
    problem = Str255("no such program (or not executable)");
    return false;
  }
  host::ProgramLine line;
  run.local = com == 0;
  if (run.local) {
    int fd = host::TerminalProgramFd();
    line.in = line.out = fd;
    host::TerminalSuspend();
    host::BeginChildWait();  // Ctrl-C typed in the program is the program's
  } else if (!host::HandLineToProgram(com, line, problem)) {
    return false;
  }
  pid_t door = getpid();
  pid_t pid = fork();
  if (pid == 0) {
    // The door gone (killed outright) takes the program with it: it never keeps the line.
    prctl(PR_SET_PDEATHSIG, SIGHUP);
    if (getppid() != door) _exit(127);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    host::SetChildSignalDispositions();
    if (!run.local) setsid();  // its own session: the whole group ends on a hang-up
    int nothing = open("/dev/null", O_RDWR);
    int in = line.in >= 0 ? line.in : nothing;
    int out = line.out >= 0 ? line.out : nothing;
    // The caller's line never gets the program's messages (sz and rz write their progress on
    // standard error, which would corrupt the transfer).
    int err = run.local && line.out >= 0 ? line.out : nothing;
    // Moved above 2 first, so that no dup2 below overwrites a source still needed.
    in = fcntl(in, F_DUPFD, 3);
    out = fcntl(out, F_DUPFD, 3);
    err = fcntl(err, F_DUPFD, 3);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (line.terminal) ioctl(0, TIOCSCTTY, 0);
    host::CloseDescriptorsAbove2();
    execv(path, const_cast<char* const*>(argv));
    _exit(127);
  }
  if (pid < 0) {
    problem = Str255("cannot start the program: ");
    problem.append(std::strerror(errno));
    RestoreSide();
    return false;
  }
  run.pid = pid;
  run.pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (run.pidfd >= 0) fcntl(run.pidfd, F_SETFD, FD_CLOEXEC);
  if (!run.local) {
    host::WatchProgramLine(run.pidfd);
    if (run.pidfd >= 0) idle::AddFd(run.pidfd);
  }
  return true;
}

bool Ended(int& status) {
  if (!Reap(false)) return false;
  status = run.status;
  return true;
}

bool CallerGone() {
  return !run.local && host::ProgramLineHungUp();
}

void Wait(int maxMs) {
  if (run.local) {
    WaitForEnd(maxMs);
    return;
  }
  if (run.pidfd < 0 && maxMs > 20) maxMs = 20;  // no descriptor for the end: looked at often
  idle::Wait(maxMs);
}

void Stop() {
  if (run.pid < 0 || run.reaped) return;
  Signal(SIGHUP);
  if (!WaitForEnd(kGraceMs)) {
    Signal(SIGKILL);
    Reap(true);
  }
}

int Finish() {
  if (run.pid < 0) return -1;
  Reap(true);
  EndLeftovers();
  if (run.pidfd >= 0) {
    if (!run.local) idle::RemoveFd(run.pidfd);
    close(run.pidfd);
  }
  RestoreSide();
  int status = run.status;
  run = Run{};
  return status;
}

}  // namespace quenlow::lineprog
