// The descriptors a program run by the door keeps: 0 to 2 and nothing else, whatever the
// numbers the door held (a caller's line on descriptor 1500 included).
#include "platform/host/process/child_fds.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/dos.h"
#include "platform/testing/temp_dir.h"
#include "testing/reset_all.h"

namespace quenlow::host {
namespace {

// Runs close in a child that holds descriptors 5, 700, 1500 and 4000; the child's exit code is
// 0 when none of them (nor anything else above 2) is open afterwards and 0 to 2 are.
int ChildKeepsOnly012(void (*closeThem)()) {
  pid_t pid = fork();
  if (pid == 0) {
    rlimit lim{};
    getrlimit(RLIMIT_NOFILE, &lim);
    if (lim.rlim_max != RLIM_INFINITY && lim.rlim_max < 4001) _exit(89);
    lim.rlim_cur = 4001;
    if (setrlimit(RLIMIT_NOFILE, &lim) != 0) _exit(89);
    int p[2];
    if (pipe(p) != 0) _exit(90);
    for (int fd : {5, 700, 1500, 4000})
      if (dup2(p[0], fd) != fd) _exit(91);
    closeThem();
    for (int fd = 0; fd < 3; ++fd)
      if (fcntl(fd, F_GETFD) < 0) _exit(92);
    for (int fd = 3; fd < 5000; ++fd)
      if (fcntl(fd, F_GETFD) >= 0) _exit(fd == 1500 ? 93 : 94);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ChildDescriptors, EveryDescriptorAbove2IsClosed) {
  if (ChildKeepsOnly012([] {}) == 89) GTEST_SKIP() << "the descriptor limit is below 4001";
  EXPECT_EQ(ChildKeepsOnly012(CloseDescriptorsAbove2), 0) << "close_range or its fallback";
  EXPECT_EQ(ChildKeepsOnly012([] {
              if (!CloseDescriptorsAbove2ByWalk()) _exit(95);
            }),
            0)
      << "the walk of /proc/self/fd";
}

TEST(ChildDescriptors, MarkCloseOnExecSetsTheFlagOnly) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  int flags = fcntl(p[0], F_GETFL);
  MarkCloseOnExec(p[0]);
  EXPECT_TRUE(fcntl(p[0], F_GETFD) & FD_CLOEXEC);
  EXPECT_EQ(fcntl(p[0], F_GETFL), flags);
  close(p[0]);
  close(p[1]);
}

// The program the sysop's shell key runs: a caller's socket on descriptor 1500 that the door
// holds is not among the program's descriptors.
TEST(ChildDescriptors, AProgramRunByTheDoorHasNoneOfItsDescriptors) {
  testing_support::ResetAll();
  testing_support::TempDir dir;
  std::string out = dir.path() + "/fds.txt";
  std::string script = dir.Write("list.sh", "#!/bin/sh\nls /proc/$$/fd > '" + out + "'\n");
  chmod(script.c_str(), 0755);
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  if (dup2(p[0], 1500) != 1500) GTEST_SKIP() << "descriptor 1500 is above the limit";
  ASSERT_EQ(dup2(p[0], 900), 900);
  dos::ExecHost(Str255(std::string_view(script)), Str255());
  close(1500);
  close(900);
  close(p[0]);
  close(p[1]);
  std::string listed = testing_support::ReadWholeFile(out);
  ASSERT_FALSE(listed.empty());
  EXPECT_EQ(listed.find("1500"), std::string::npos) << listed;
  EXPECT_EQ(listed.find("900"), std::string::npos) << listed;
  EXPECT_NE(listed.find("2\n"), std::string::npos) << listed;
}

}  // namespace
}  // namespace quenlow::host
