// Shared by the drop-file reader tests: a temporary drop folder, the exact bytes of a report,
// and which fields of the record a run changed.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include "door/core/door_info.h"
#include "door/core/upper_string.h"
#include "door/dropfiles/door32.h"
#include "door/dropfiles/door_info_dump.h"
#include "platform/dos.h"
#include "platform/testing/door_run.h"
#include "platform/testing/dos_text.h"
#include "platform/testing/temp_dir.h"
#include "platform/testing/test_support_layer.h"

namespace quenlow::drop_test {

// The DOS text helpers, as the drop-file tests have always named them here.
using testing_support::Dos;
using testing_support::Failure;
using testing_support::Filler;
using testing_support::Join;

// Each field's "name: value" line, by name.
inline std::map<std::string, std::string> FieldLines(const DoorInfo& d) {
  std::map<std::string, std::string> m;
  std::istringstream in(DumpDoorInfo(d));
  std::string line;
  while (std::getline(in, line)) {
    auto colon = line.find(": ");
    m[line.substr(0, colon)] = line.substr(colon + 2);
  }
  return m;
}

inline std::set<std::string> ChangedFields(const std::map<std::string, std::string>& before,
                                           const DoorInfo& after) {
  std::set<std::string> changed;
  for (auto& [name, value] : FieldLines(after))
    if (before.at(name) != value) changed.insert(name);
  return changed;
}

// Every field given a value no drop file holds, so that a test sees which ones a reader wrote.
inline void FillWithSentinels(DoorInfo& d) {
  Str255 mark("~sentinel~");
  d.userName = d.firstName = d.doorName = d.userCity = d.userPhone = mark;
  d.configField3 = d.configField4 = d.userAlias = d.ansiBuffer = mark;
  d.ansiGraphics = 7;
  d.securityLevel = -1234;
  d.baudRate = -12345678;
  d.minutesLeft = -4321;
  d.lockedBaud = 77;
  d.errorCorrected = 7;
  d.nodeNumber = -999;
  d.irqOverride = 9;
  d.portOpen = 7;
  d.ansiSavedRow = 17;
  d.ansiSavedCol = 71;
  d.cursorShape = 0x0607;
  d.statusLineOn = 7;
  d.statusHelp = 7;
  d.videoSegment = 0xB000;
  d.ctsFlow = 7;
  d.xonXoffFlow = 7;
  d.xoffReceived = 7;
  d.inChat = 7;
  d.irqOnSlave = 7;
  d.comPort = -777;
  d.timeOn = TimeOn{13, 14, 15};
  d.multitasker = 5;
}

class DropFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDoorInfo();
    dos::ResetDosForTest();
    unsetenv("DOOR_TEXT");
    door.dropPath = Str255(testing_support::DosFolder(dir.path()));
  }
  void TearDown() override {
    unsetenv("DOOR_TEXT");
    dos::ResetDosForTest();
  }

  void Write(std::string_view name, std::string_view bytes) { dir.Write(name, bytes); }
  void WriteFixture(std::string_view name, const std::string& fixture) {
    std::string bytes =
        testing_support::ReadWholeFile(std::string(QUENLOW_TEST_DATA) + "/" + fixture);
    ASSERT_FALSE(bytes.empty()) << fixture;
    dir.Write(name, bytes);
  }
  void MakeReadOnly(std::string_view name) {
    chmod((dir.path() + "/" + std::string(name)).c_str(), 0444);
  }
  // The report of a drop file that is there and readable but not writable.
  std::string NotWritable(std::string_view name) const {
    return "ERROR: cannot open " + Shown() + std::string(name) + " (" + dir.path() + "/" +
           std::string(name) + ") for reading and writing: Permission denied!";
  }

  testing_support::DoorRun Run(void (*reader)()) {
    return testing_support::RunAsDoor([reader] { reader(); });
  }

  // The drop path as the reports show it.
  std::string Shown() const { return UpperString(door.dropPath).str(); }

  // Runs the reader on a record full of sentinels; the fields it changed.
  std::set<std::string> FieldsWritten(void (*reader)()) {
    Str255 path = door.dropPath;
    FillWithSentinels(door);
    door.dropPath = path;
    auto before = FieldLines(door);
    auto run = Run(reader);
    EXPECT_TRUE(run.returned) << run.console;
    return ChangedFields(before, door);
  }

  // Runs the reader as a user without privileges, so that file permissions count: as root,
  // a read-only file opens for writing all the same. Without root this is just Run.
  testing_support::DoorRun RunUnprivileged(void (*reader)()) {
    if (geteuid() != 0) return Run(reader);
    chmod(dir.path().c_str(), 0755);
    std::string message = testing_support::OutputAsUnprivilegedUser([&] {
      auto run = Run(reader);
      return std::to_string(run.exitCode) + " " + (run.returned ? "1" : "0") + " " +
             std::to_string(run.exitHookRuns) + " " + run.console;
    });
    testing_support::DoorRun run;
    std::istringstream in(message);
    int returned = 0;
    in >> run.exitCode >> returned >> run.exitHookRuns;
    run.returned = returned != 0;
    in.get();
    std::getline(in, run.console, '\0');
    return run;
  }

  void ExpectReport(void (*reader)(), const std::string& text, bool unprivileged = false) {
    auto run = unprivileged ? RunUnprivileged(reader) : Run(reader);
    EXPECT_FALSE(run.returned);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.exitHookRuns, 1);
    EXPECT_EQ(run.console, Failure(text));
  }

  testing_support::TempDir dir;
};

// Drop files read without opening the line DOOR32.SYS names: its handles are not this process's
// descriptors (real files, garbage), or the line is tested on its own.
class DropFileReadOnlyTest : public DropFileTest {
 protected:
  void SetUp() override {
    DropFileTest::SetUp();
    ResetDoor32ForTest();
    door32OpensLine = false;
  }
  void TearDown() override {
    ResetDoor32ForTest();
    DropFileTest::TearDown();
  }
};

}  // namespace quenlow::drop_test
namespace drop_test = quenlow::drop_test;
