// The LF of a caller's CR LF (or the NUL of CR NUL) after a line, a choice or a decoded key is
// dropped by the next read of any kind; a CR GetKey itself returned leaves the next byte alone.
#include <gtest/gtest.h>

#include <string>

#include "door/input/get_key.h"
#include "door/input/key_test_fixture.h"
#include "door/input/line_input.h"

namespace {

using namespace testing_support;

struct Reader {
  const char* name;
  std::string typed;  // what the caller types before the line end
  void (*read)();
};

const Reader kReaders[] = {
    {"DoorReadLine", "abc", [] { EXPECT_EQ(DoorReadLine(20), Str255("abc")); }},
    {"DoorChoice", "", [] { EXPECT_EQ(DoorChoice("YN", 'Y'), 'Y'); }},
    {"DoorReadKey", "", [] { EXPECT_EQ(DoorReadKey(-1).ch, 13); }},
};

struct Follower {
  const char* name;
  std::uint8_t (*read)();
};

const Follower kFollowers[] = {
    {"GetKey", [] { return GetKey(); }},
    {"DoorReadKey", [] { return DoorReadKey(-1).ch; }},
    {"DoorReadLine",
     [] {
       Str255 line = DoorReadLine(20);
       return static_cast<std::uint8_t>(line.empty() ? 0 : line[0]);
     }},
};

using LineEndTest = KeyTest;

TEST_F(LineEndTest, TheLfOrNulAfterTheCallersEnterIsDroppedByTheNextRead) {
  for (const char* end : {"\r\n", "\r"}) {
    for (const Reader& reader : kReaders) {
      for (const Follower& follower : kFollowers) {
        SCOPED_TRACE(std::string(reader.name) + " then " + follower.name +
                     (end[1] ? " after CR LF" : " after CR NUL"));
        ResetAll();
        RemoteCaller();
        std::string lineEnd = end[1] ? std::string("\r\n") : std::string("\r\0", 2);
        TestLineReceive(reader.typed + lineEnd + "k\r");
        reader.read();
        EXPECT_EQ(follower.read(), 'k');  // not the LF: "press any key" waits for a key
      }
    }
  }
}

TEST_F(LineEndTest, ACrGetKeyReturnedLeavesTheNextByteAlone) {
  RemoteCaller();
  TestLineReceive("\r\n\r");
  EXPECT_EQ(GetKey(), 13);
  EXPECT_EQ(GetKey(), 10);
  EXPECT_EQ(GetKey(), 13);
  TestLineReceive(std::string("\0", 1));
  EXPECT_EQ(GetKey(), 0);  // a CR GetKey returned arms nothing
}

TEST_F(LineEndTest, OnlyOneLfDirectlyAfterTheCrIsDropped) {
  RemoteCaller();
  TestLineReceive("a\r\n\n");
  EXPECT_EQ(DoorReadLine(20), Str255("a"));
  EXPECT_EQ(GetKey(), 10);  // the second LF is a key of its own
  TestLineReceive("b\rx\n");
  EXPECT_EQ(DoorReadLine(20), Str255("b"));
  EXPECT_EQ(GetKey(), 'x');
  EXPECT_EQ(GetKey(), 10);  // not directly after the CR
}

TEST_F(LineEndTest, TheSysopsEnterArmsNothingAndLeavesTheCallersLfDropped) {
  RemoteCaller();
  crt::PushKeys("s\r");
  EXPECT_EQ(DoorReadLine(20), Str255("s"));
  TestLineReceive("\n");
  EXPECT_EQ(GetKey(), 10);  // no CR on the line before it
  // The caller's CR LF, with a sysop's key read between: the LF still follows the CR.
  TestLineReceive("c\r");
  EXPECT_EQ(DoorReadLine(20), Str255("c"));
  crt::PushKey('z');
  EXPECT_EQ(GetKey(), 'z');
  TestLineReceive("\nk");
  EXPECT_EQ(GetKey(), 'k');
}

}  // namespace
