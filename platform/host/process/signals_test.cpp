#include "platform/host/process/signals.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/host/line/line_setting.h"
#include "platform/host/line/lines.h"
#include "platform/testing/temp_dir.h"

namespace {

// Where the kernel would write a core for a process in dir: false when the limit or the
// pattern (a pipe to a helper, an empty pattern) rules it out here.
bool CoresAreWritten() {
  rlimit limit{};
  if (getrlimit(RLIMIT_CORE, &limit) != 0 || limit.rlim_max == 0) return false;
  FILE* f = std::fopen("/proc/sys/kernel/core_pattern", "r");
  if (!f) return false;
  char pattern[256] = {};
  bool ok = std::fgets(pattern, sizeof pattern, f) != nullptr;
  std::fclose(f);
  return ok && pattern[0] != '|' && pattern[0] != '\n' && pattern[0] != '\0';
}

// A child with the door's handlers that waits for sig; its wait status as the parent sees it.
int StatusAfter(int sig, const char* line, const std::string& dir) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  pid_t child = fork();
  if (child == 0) {
    close(ready[0]);
    if (chdir(dir.c_str()) != 0) _exit(90);
    rlimit limit{};
    getrlimit(RLIMIT_CORE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_CORE, &limit);
    if (line) {
      setenv("DOOR_COM1", line, 1);
    } else {
      unsetenv("DOOR_COM1");
    }
    host::ForgetLineSettings();
    host::RouteHangUpsToLines();  // as the program starts: the lines first, then the handlers
    host::InstallSignalHandlers();
    // The signal waits, blocked, until the child is in sigsuspend: it cannot come too early.
    sigset_t block, none;
    sigemptyset(&block);
    sigaddset(&block, sig);
    sigprocmask(SIG_BLOCK, &block, nullptr);
    if (write(ready[1], "r", 1) != 1) _exit(91);
    sigemptyset(&none);
    sigsuspend(&none);  // returns only when the handler did not end the process
    _exit(42);
  }
  close(ready[1]);
  char c;
  if (read(ready[0], &c, 1) != 1) return -1;
  close(ready[0]);
  kill(child, sig);
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}

// A fatal signal ends the door by that signal, after the terminals are put back, so that the
// parent (the BBS, a shell) sees the death by signal and a core is left where one is allowed.
TEST(SignalsTest, FatalSignalsEndTheProcessByTheSignalItself) {
  testing_support::TempDir dir;
  for (int sig : {SIGTERM, SIGINT, SIGQUIT, SIGSEGV, SIGABRT, SIGHUP}) {
    int status = StatusAfter(sig, nullptr, dir.path());
    ASSERT_TRUE(WIFSIGNALED(status)) << host::SignalName(sig) << " status " << status;
    EXPECT_EQ(WTERMSIG(status), sig) << host::SignalName(sig);
    if ((sig == SIGQUIT || sig == SIGSEGV) && CoresAreWritten()) {
      EXPECT_TRUE(WCOREDUMP(status)) << host::SignalName(sig);
    }
  }
}

// With a caller's line, SIGHUP is the caller hanging up: the door goes on to meet lost carrier
// and ends by itself.
TEST(SignalsTest, SighupWithACallerIsAHangUpNotAnEnd) {
  testing_support::TempDir dir;
  int status = StatusAfter(SIGHUP, "stdio", dir.path());
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 42);
}

// The parts register their restores as they start; a fatal signal runs them in that order,
// each once, before the process dies by the signal.
TEST(SignalsTest, RestoresRunInTheOrderRegisteredBeforeTheEnd) {
  static int out = -1;
  int seen[2];
  ASSERT_EQ(pipe(seen), 0);
  pid_t child = fork();
  if (child == 0) {
    close(seen[0]);
    out = seen[1];
    host::AddSignalRestore([](int sig) {
      char c = sig == SIGTERM ? 'a' : '?';
      (void)!write(out, &c, 1);
    });
    host::InstallSignalHandlers();
    host::AddSignalRestore([](int) { (void)!write(out, "b", 1); });  // after the install too
    host::AddSignalRestore([](int) { (void)!write(out, "c", 1); });
    raise(SIGTERM);
    _exit(0);
  }
  close(seen[1]);
  std::string got;
  char c;
  while (read(seen[0], &c, 1) == 1) got += c;
  close(seen[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(got, "abc");
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

// The handlers are installed once: a second call leaves a disposition changed meanwhile alone.
TEST(SignalsTest, InstallingASecondTimeChangesNothing) {
  pid_t child = fork();
  if (child == 0) {
    host::InstallSignalHandlers();
    struct sigaction term {};
    sigaction(SIGTERM, nullptr, &term);
    signal(SIGTERM, SIG_IGN);
    host::InstallSignalHandlers();
    struct sigaction now {};
    sigaction(SIGTERM, nullptr, &now);
    _exit(now.sa_handler == SIG_IGN && term.sa_handler != SIG_IGN && term.sa_handler != SIG_DFL
              ? 0
              : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The sysop's shell: while the door waits for it, Ctrl-C and Ctrl-\ are the program's (the door
// ignores them); the program itself starts with the default actions, not the door's ignored
// ones; afterwards the door has its own handlers back.
TEST(SignalsTest, TheChildsDispositionsAreTheDefaultsAndTheDoorsComeBack) {
  pid_t door = fork();
  if (door == 0) {
    auto handler = [](int sig) {
      struct sigaction sa {};
      sigaction(sig, nullptr, &sa);
      return sa.sa_handler;
    };
    host::InstallSignalHandlers();
    auto own = handler(SIGINT);
    host::BeginChildWait();
    if (handler(SIGINT) != SIG_IGN || handler(SIGQUIT) != SIG_IGN) _exit(1);
    pid_t program = fork();
    if (program == 0) {
      host::SetChildSignalDispositions();
      for (int sig : {SIGPIPE, SIGXFSZ, SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        if (handler(sig) != SIG_DFL) _exit(1);
      _exit(0);
    }
    int status = 0;
    waitpid(program, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) _exit(2);
    host::EndChildWait();
    _exit(handler(SIGINT) == own && handler(SIGQUIT) == own && own != SIG_DFL ? 0 : 3);
  }
  int status = 0;
  waitpid(door, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Under a file-size limit (ulimit -f, LimitFSIZE=) a write past it fails with EFBIG in the door,
// which then reports and cleans up as for a full disk; the program it starts gets the limit's
// default action back, as it would have had without the door.
TEST(SignalsTest, AWritePastTheFileSizeLimitFailsInTheDoorAndKillsTheProgramItStarts) {
  testing_support::TempDir dir;
  std::string path = dir.path() + "/big";
  pid_t door = fork();
  ASSERT_GE(door, 0);
  if (door == 0) {
    host::InstallSignalHandlers();
    struct rlimit lim {
      100, 100
    };
    if (setrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(2);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) _exit(3);
    char bytes[200] = {};
    if (write(fd, bytes, sizeof bytes) != 100) _exit(4);  // up to the limit
    if (write(fd, bytes, sizeof bytes) != -1 || errno != EFBIG) _exit(5);
    pid_t program = fork();
    if (program == 0) {
      host::SetChildSignalDispositions();
      ssize_t w = write(fd, bytes, sizeof bytes);
      _exit(w < 0 ? 6 : 7);  // not reached: the signal ends it
    }
    int status = 0;
    waitpid(program, &status, 0);
    _exit(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ ? 0 : 8);
  }
  int status = 0;
  ASSERT_EQ(waitpid(door, &status, 0), door);
  ASSERT_TRUE(WIFEXITED(status)) << "the door died by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(SignalsTest, NamesForTheLog) {
  EXPECT_STREQ(host::SignalName(SIGTERM), "SIGTERM");
  EXPECT_STREQ(host::SignalName(SIGHUP), "SIGHUP");
  EXPECT_STREQ(host::SignalName(SIGSEGV), "SIGSEGV");
  EXPECT_STREQ(host::SignalName(SIGXFSZ), "SIGXFSZ");
}

}  // namespace
