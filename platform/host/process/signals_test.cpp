#include "platform/host/process/signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/host/line/line_setting.h"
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

TEST(SignalsTest, NamesForTheLog) {
  EXPECT_STREQ(host::SignalName(SIGTERM), "SIGTERM");
  EXPECT_STREQ(host::SignalName(SIGHUP), "SIGHUP");
  EXPECT_STREQ(host::SignalName(SIGSEGV), "SIGSEGV");
}

}  // namespace
