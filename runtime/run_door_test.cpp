// A door program built on RunDoor, as a BBS starts it: its own name and version in --help and
// --version, and its name on a headless sysop's start-up reports.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/testing/program_run.h"
#include "platform/testing/temp_dir.h"

namespace {

using testing_support::ProgramRun;

// Runs a door of the build (path below the build folder) with no terminal.
ProgramRun RunDoorProgram(const std::string& path, std::vector<std::string> args,
                          std::vector<std::string> env = {}) {
  return testing_support::RunBuiltProgram(path, std::move(args), env);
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
