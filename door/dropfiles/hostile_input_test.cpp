// Malformed drop files: every reader must come back or report, never crash, hang or read
// without bound.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>

#include "door/dropfiles/door32.h"
#include "door/dropfiles/dropfiles.h"
#include "testing/drop_test_support.h"

namespace {

using drop_test::Dos;
using drop_test::DropFileReadOnlyTest;
using drop_test::DropFileTest;

struct Format {
  const char* name;  // the file the reader looks for
  void (*reader)();
};
const Format kTextFormats[] = {
    {"DOOR.SYS", ReadDoorSys},    {"DORINFO1.DEF", ReadDorinfo}, {"CALLINFO.BBS", ReadCallinfo},
    {"SFDOORS.DAT", ReadSfdoors}, {"CHAIN.TXT", ReadChainTxt},   {"TRIBBS.SYS", ReadTribbs},
    {"DOOR32.SYS", ReadDoor32},
};

std::string Garbage(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng() & 0xFF);
  return s;
}

// Garbage may name any descriptor: DOOR32.SYS is read, its line not opened.
class HostileInput : public DropFileReadOnlyTest {
 protected:
  // The reader either returned with nothing on the console or wrote one report and ended.
  void ExpectHandled(const Format& f, const std::string& what) {
    auto run = Run(f.reader);
    EXPECT_EQ(run.exitCode, 0) << f.name << " " << what;
    EXPECT_EQ(run.exitHookRuns, 1) << f.name << " " << what;
    if (run.returned) {
      EXPECT_EQ(run.console, "") << f.name << " " << what;
    } else {
      EXPECT_EQ(run.console.rfind("\a\a\xFE ERROR", 0), 0u) << f.name << " " << what;
    }
    EXPECT_EQ(dos::PendingIoError(), 0) << f.name << " " << what;
  }
};

TEST_F(HostileInput, EveryTextReaderSurvivesEveryShape) {
  std::string longLine(100000, 'A');
  const std::pair<const char*, std::string> inputs[] = {
      {"empty", ""},
      {"one byte", "C"},
      {"only CRs", std::string(5000, '\r')},
      {"only LFs", std::string(5000, '\n')},
      {"long lines", longLine + "\r\n" + longLine + "\r\n1\r\n"},
      {"long number line", std::string(100000, '9') + "\r\n"},
      {"long blank run", std::string(100000, ' ') + "42\r\n"},
      {"NUL and 1Ah", Dos({std::string("CO\0M1", 5),
                           "24\x1A"
                           "00",
                           "x"})},
      {"garbage 1", Garbage(4096, 1)},
      {"garbage 2", Garbage(300, 2)},
      {"garbage 3", Garbage(70000, 3)},
      {"truncated", Dos({"COM1:", "2400", "1", "2"}).substr(0, 15)},
  };
  for (const Format& f : kTextFormats) {
    for (auto& [what, bytes] : inputs) {
      Write(f.name, bytes);
      ExpectHandled(f, what);
      setenv("DOOR_TEXT", "unix", 1);
      ExpectHandled(f, std::string(what) + " (unix)");
      unsetenv("DOOR_TEXT");
    }
  }
}

TEST_F(HostileInput, EndOfFileByteEndsTheFileInsideALine) {
  std::string lines = Dos({"COM1:", "2400", "x", "3", "x", "x", "x", "x", "x"});
  Write("DOOR.SYS", lines + "Ada\x1A Lovelace\r\nLondon\r\n");
  ASSERT_TRUE(Run(ReadDoorSys).returned);
  EXPECT_EQ(door.userName, "Ada");
  EXPECT_EQ(door.userCity, "");
  EXPECT_EQ(door.nodeNumber, 3);
}

TEST_F(HostileInput, ZeroBytesInsideALineAreKept) {
  Write("TRIBBS.SYS", Dos({"1", std::string("Ada\0Lovelace", 12)}));
  ASSERT_TRUE(Run(ReadTribbs).returned);
  EXPECT_EQ(door.userName.view(), std::string_view("Ada\0Lovelace", 12));
}

// A folder, a FIFO or a device where the file should be is named as what it is, never "not
// found"; a FIFO nobody writes to must not hold the door, nor one with a writer.
TEST_F(HostileInput, WhatIsNoFileInPlaceOfEveryFileIsNamed) {
  enum Kind { kFolder, kFifo, kFifoWithAWriter, kDevice };
  const std::pair<Kind, const char*> kinds[] = {
      {kFolder, "a directory"},
      {kFifo, "not a regular file (a FIFO)"},
      {kFifoWithAWriter, "not a regular file (a FIFO)"},
      {kDevice, "not a regular file (a character device)"},
  };
  for (const auto& [kind, what] : kinds) {
    for (const Format& f : kTextFormats) {
      std::string path = dir.path() + "/" + f.name;
      unlink(path.c_str());
      rmdir(path.c_str());
      int writer = -1;
      if (kind == kFolder) dir.MakeDir(f.name);
      if (kind == kFifo || kind == kFifoWithAWriter) {
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
      }
      if (kind == kFifoWithAWriter) {
        int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
        writer = open(path.c_str(), O_WRONLY | O_NONBLOCK);
        ASSERT_GE(writer, 0);
        ASSERT_EQ(write(writer, "1\r\n", 3), 3);
        close(reader);
      }
      if (kind == kDevice) {
        ASSERT_EQ(symlink("/dev/null", path.c_str()), 0);
      }
      ExpectReport(f.reader, std::string("ERROR: cannot read ") + Shown() + f.name + " (" + path +
                                 "): it is " + what + "!");
      if (writer >= 0) close(writer);
    }
  }
}

// The door opens drop files for reading and writing, as DOS doors do: a read-only one is
// refused with the reason, never called missing.
TEST_F(HostileInput, ReadOnlyFileOfEveryFormatSaysWhy) {
  for (const Format& f : kTextFormats) {
    Write(f.name, "x\r\n");
    MakeReadOnly(f.name);
    ExpectReport(f.reader, NotWritable(f.name), true);
  }
}

TEST_F(HostileInput, PcboardGarbage) {
  for (unsigned seed = 0; seed < 20; ++seed) {
    Write("PCBOARD.SYS", Garbage(128 + seed, seed));
    Write("USERS", Garbage(400 * (seed % 4), seed + 100));
    auto run = Run(ReadPcboard);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.exitHookRuns, 1);
    if (!run.returned) {
      EXPECT_EQ(run.console.rfind("\a\a\xFE ERROR", 0), 0u);
    }
  }
}

TEST_F(HostileInput, DropPathTooLongForADosName) {
  // A full name is cut at 79 characters, so the file is not found; the report shows the path.
  door.dropPath = Str255(testing_support::DosFolder(dir.path()) + std::string(100, 'd') + "\\");
  ExpectReport(ReadSfdoors, "ERROR: " + Shown() + "SFDOORS.DAT not found!");
}

}  // namespace
