// A door program built on RunDoor, as a BBS starts it: its own name and version in --help and
// --version, and its name on a headless sysop's start-up reports.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/testing/door_run.h"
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
const char kOptions[] = "runtime/kit_options_door";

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

// A door's own options: listed in --help, taken out of the command line before the door layer
// reads parameter 2, and one it did not declare refused by name.
TEST(RunDoor, TheDoorsOwnOptions) {
  auto help = RunDoorProgram(kOptions, {"--help"});
  EXPECT_EQ(help.out.rfind("usage: options CONFIG [/L | IRQ] [OPTION...]\n", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("\n  --easy   numbers 1 to 10 instead of 1 to 100\n"
                          "  --level  the starting level (--level=N)\n"),
            std::string::npos)
      << help.out;
  // The door without options shows none.
  EXPECT_EQ(RunDoorProgram(kAlone, {"--help"}).out.find("OPTION"), std::string::npos);

  testing_support::TempDir dir;
  std::string log = dir.path() + "/calls.log";
  dir.Write("DOOR32.SYS",
            "0\r\n0\r\n38400\r\nWWIV\r\n7\r\nAda Lovelace\r\nADA\r\n77\r\n30\r\n1\r\n3\r\n");
  std::string cfg = dir.Write(
      "door.cfg", "DOOR32\r\n" + testing_support::DosFolder(dir.path()) + "\r\n\r\n\r\n0\r\n");
  struct Case {
    std::vector<std::string> args;
    std::string logged;  // the body's line, or the start-up report
    bool warnedOfAWord;
  } cases[] = {
      {{cfg}, "door: easy no, level (none), IRQ 0", false},
      {{cfg, "--easy"}, "door: easy yes, level (none), IRQ 0", false},
      {{cfg, "--level=7", "5", "--easy"}, "door: easy yes, level 7, IRQ 5", false},
      // A word as parameter 2 is IRQ 0, noted in the log.
      {{cfg, "abc", "--easy"}, "door: easy yes, level (none), IRQ 0", true},
      {{cfg, "--hard", "--easy"}, "ERROR: Unknown option '--hard' (see --help)!", false},
  };
  for (Case& c : cases) {
    unlink(log.c_str());
    auto run = RunDoorProgram(kOptions, c.args, {"DOOR_LOG=" + log});
    EXPECT_EQ(run.status, 0);
    std::string logged = testing_support::ReadWholeFile(log);
    EXPECT_NE(logged.find(": " + c.logged + "\n"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("warning: parameter 2") != std::string::npos, c.warnedOfAWord) << logged;
  }
}

}  // namespace
