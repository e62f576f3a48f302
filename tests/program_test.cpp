// The built quenlow program as a BBS starts it: its Linux conventions (--help, --version) and
// what a headless sysop gets of a failed start.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "platform/testing/program_run.h"
#include "platform/testing/temp_dir.h"

namespace {

using testing_support::ProgramRun;

// Runs quenlow with no terminal (standard error onto errFd when one is given).
ProgramRun RunQuenlow(std::vector<std::string> args, std::vector<std::string> env = {},
                      int errFd = -1) {
  return testing_support::RunBuiltProgram("notice/quenlow", std::move(args), env, errFd);
}

TEST(Program, HelpAndVersion) {
  auto help = RunQuenlow({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: quenlow CONFIG [/L | IRQ]\n", 0), 0u) << help.out;
  for (const char* name : {"DOOR_COM1", "DOOR_DRIVE_", "DOOR_TEXT", "DOOR_CHARSET", "DOOR_LOG",
                           "DOOR_SYSOP", "DOOR_NODES", "SFPATH", "COMSPEC", "README"})
    EXPECT_NE(help.out.find(name), std::string::npos) << name;
  EXPECT_EQ(help.err, "");
  auto version = RunQuenlow({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(std::regex_match(version.out, std::regex("quenlow [0-9.]+\n"))) << version.out;
}

// Without a console the sysop learns why the door did nothing: on standard error, in UTF-8, and
// in the call log.
TEST(Program, HeadlessStartupErrorsReachStandardError) {
  testing_support::TempDir dir;
  std::string log = dir.path() + "/calls.log";
  struct Case {
    std::vector<std::string> args;
    std::string report;
    std::string line = "";  // DOOR_COM1, when set
  } cases[] = {
      {{}, "ERROR: Config file name not specified on command line!"},
      {{dir.path() + "/none.cfg"},
       "ERROR: Unable to open file '" + dir.path() + "/none.cfg'! (" + dir.path() +
           "/none.cfg: No such file or directory)"},
      {{dir.path() + "/none.cfg"},
       "ERROR: DOOR_COM1: cannot open /nonexistent/tty: No such file or directory!",
       "/nonexistent/tty"},
  };
  for (const Case& c : cases) {
    unlink(log.c_str());
    std::vector<std::string> env{"DOOR_LOG=" + log};
    if (!c.line.empty()) env.push_back("DOOR_COM1=" + c.line);
    auto run = RunQuenlow(c.args, env);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "quenlow: " + c.report + "\n");
    std::string logged = testing_support::ReadWholeFile(log);
    EXPECT_NE(logged.find(": " + c.report + "\n"), std::string::npos) << logged;
  }
}

// A line that cannot be attached, and a setting the door does not know, carry the same prefix.
TEST(Program, LineErrorsCarryTheErrorPrefix) {
  testing_support::TempDir dir;
  std::string log = dir.path() + "/calls.log";
  struct Case {
    std::string setting;
    std::string report;
  } cases[] = {
      {"DOOR_COM1=/nonexistent/tty",
       "ERROR: DOOR_COM1: cannot open /nonexistent/tty: No such file or directory!"},
      {"DOOR_TEXT=linux",
       "ERROR: DOOR_TEXT: unknown text rule 'linux' (dos or unix; unset, each file's first line "
       "end decides)"},
  };
  for (const Case& c : cases) {
    unlink(log.c_str());
    auto run = RunQuenlow({dir.path() + "/quenlow.cfg"}, {"DOOR_LOG=" + log, c.setting});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "quenlow: " + c.report + "\n");
    EXPECT_NE(testing_support::ReadWholeFile(log).find(": " + c.report + "\n"), std::string::npos);
  }
}

TEST(Program, NoStartupErrorOnTheCallersLine) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  testing_support::TempDir dir;
  std::string log = dir.path() + "/calls.log";
  // The caller's socket is standard error too (a host that hands it over as every descriptor).
  auto run = RunQuenlow({dir.path() + "/none.cfg"}, {"DOOR_COM1=fd:2", "DOOR_LOG=" + log}, pair[1]);
  close(pair[1]);
  EXPECT_EQ(run.status, 0);
  fcntl(pair[0], F_SETFL, O_NONBLOCK);
  std::string caller = testing_support::DrainDescriptor(pair[0]);
  close(pair[0]);
  EXPECT_EQ(caller.find("ERROR"), std::string::npos) << caller;
  EXPECT_NE(testing_support::ReadWholeFile(log).find("Unable to open file"), std::string::npos);
}

}  // namespace
