// A door program built on RunDoor, as a BBS starts it: its own name and version in --help and
// --version, and its name on a headless sysop's start-up reports.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/testing/temp_dir.h"

namespace {

struct ProgramRun {
  std::string out, err;
  int status = -1;
};

std::string Drain(int fd) {
  std::string s;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<std::size_t>(n));
  return s;
}

// Runs a door of the build (path below the build folder) with no terminal: standard input
// /dev/null, output and error into pipes. env: NAME=VALUE settings added.
ProgramRun RunDoorProgram(const std::string& path, std::vector<std::string> args,
                          std::vector<std::string> env = {}) {
  const char* build = std::getenv("QUENLOW_BUILD_DIR");
  std::string program = std::string(build ? build : ".") + "/" + path;
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDONLY);
    dup2(null, STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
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
  run.out = Drain(out[0]);
  run.err = Drain(err[0]);
  close(out[0]);
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

const char kAlone[] = "runtime/kit_door_alone";
const char kBodyOnly[] = "runtime/kit_body_only_door";

TEST(RunDoor, HelpAndVersionNameTheDoor) {
  auto help = RunDoorProgram(kAlone, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: alone CONFIG [/L | IRQ]\n       alone --help | --version\n\n"
                           "  CONFIG  the configuration file",
                           0),
            0u)
      << help.out;
  for (const char* name : {"DOOR_COM1", "DOOR_DRIVE_", "DOOR_TEXT", "DOOR_CHARSET", "DOOR_LOG",
                           "DOOR_SYSOP", "COMSPEC"})
    EXPECT_NE(help.out.find(name), std::string::npos) << name;
  EXPECT_EQ(help.out.find("SFPATH"), std::string::npos);  // the notice's own
  EXPECT_NE(help.out.find("\n\nThe door always exits with code 0.\n"), std::string::npos);
  EXPECT_EQ(help.err, "");
  auto version = RunDoorProgram(kAlone, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "alone 1.0\n");
  // A door given as a body alone is named after its program file.
  EXPECT_EQ(RunDoorProgram(kBodyOnly, {"--version"}).out, "kit_body_only_door 0\n");
}

TEST(RunDoor, HeadlessStartupReportsCarryTheDoorsName) {
  testing_support::TempDir dir;
  std::string log = dir.path() + "/calls.log";
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::string report;
  } cases[] = {
      {{}, {}, "ERROR: Config file name not specified on command line!"},
      {{dir.path() + "/none.cfg"},
       {"DOOR_COM1=/nonexistent/tty"},
       "ERROR: DOOR_COM1: cannot open /nonexistent/tty: No such file or directory!"},
  };
  for (Case& c : cases) {
    unlink(log.c_str());
    c.env.push_back("DOOR_LOG=" + log);
    auto run = RunDoorProgram(kAlone, c.args, c.env);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "alone: " + c.report + "\n");
    std::string logged = testing_support::ReadWholeFile(log);
    EXPECT_NE(logged.find(": " + c.report + "\n"), std::string::npos) << logged;
  }
}

}  // namespace
