// Running a program of the build as a BBS host without a terminal would: standard input
// /dev/null, standard output and error into pipes (or standard error onto a descriptor given),
// the door's settings cleared and the test's own added.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/testing/test_support_layer.h"

namespace quenlow::testing_support {

struct ProgramRun {
  std::string out, err;
  int status = -1;  // the exit code; -1 when it did not exit
};

inline std::string DrainDescriptor(int fd) {
  std::string s;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<std::size_t>(n));
  return s;
}

// Runs the program at path below the build folder (QUENLOW_BUILD_DIR) with args; env: NAME=VALUE
// settings added; errFd >= 0: standard error goes there instead of into run.err.
inline ProgramRun RunBuiltProgram(const std::string& path, std::vector<std::string> args,
                                  const std::vector<std::string>& env = {}, int errFd = -1) {
  const char* build = std::getenv("QUENLOW_BUILD_DIR");
  std::string program = std::string(build ? build : ".") + "/" + path;
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDONLY);
    dup2(null, STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(errFd >= 0 ? errFd : err[1], STDERR_FILENO);
    for (const char* name : {"DOOR_COM1", "DOOR_COM2", "DOOR_LOG", "DOOR_TEXT"}) unsetenv(name);
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  ProgramRun run;
  run.out = DrainDescriptor(out[0]);
  run.err = DrainDescriptor(err[0]);
  close(out[0]);
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace quenlow::testing_support
namespace testing_support = quenlow::testing_support;
