// The door's own options taken out of its command line before the door layer reads it.
#include "runtime/door_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using quenlow::DeclaredOption;
using quenlow::DoorOption;
using quenlow::DoorOptionValue;

constexpr DeclaredOption kDeclared[] = {{"easy", "e"}, {"level", "l"}, {nullptr, nullptr}};
constexpr DeclaredOption kNone[] = {{nullptr, nullptr}};

struct Taken {
  std::vector<std::string> args;
  std::string undeclared;
};

Taken Take(std::vector<std::string> argv, const DeclaredOption* declared) {
  std::vector<char*> raw;
  for (auto& a : argv) raw.push_back(a.data());
  quenlow::DoorCommandLine line =
      quenlow::TakeDoorOptions(static_cast<int>(raw.size()), raw.data(), declared);
  Taken t{{}, line.undeclared};
  for (const char* a : line.args) t.args.push_back(a);
  return t;
}

class DoorOptions : public ::testing::Test {
 protected:
  void TearDown() override { quenlow::ForgetDoorOptionsForTest(); }
};

TEST_F(DoorOptions, DeclaredOptionsLeaveTheDoorLayersParametersAsTyped) {
  struct Case {
    std::vector<std::string> argv;
    std::vector<std::string> left;
    bool easy;
    const char* level;  // null: no value
    std::string undeclared;
  } cases[] = {
      {{"guess", "door.cfg", "--easy"}, {"guess", "door.cfg"}, true, nullptr, ""},
      {{"guess", "door.cfg", "--easy", "5"}, {"guess", "door.cfg", "5"}, true, nullptr, ""},
      {{"guess", "door.cfg", "/L", "--level=3"}, {"guess", "door.cfg", "/L"}, false, "3", ""},
      {{"guess", "door.cfg", "--level=1", "--level=", "x"},
       {"guess", "door.cfg", "x"},
       false,
       "",
       ""},
      {{"guess", "door.cfg", "--level=a=b"}, {"guess", "door.cfg"}, false, "a=b", ""},
      // CONFIG is never an option; "--" alone and one dash are parameters.
      {{"guess", "--easy", "--"}, {"guess", "--easy", "--"}, false, nullptr, ""},
      {{"guess", "door.cfg", "-easy"}, {"guess", "door.cfg", "-easy"}, false, nullptr, ""},
      // One the door did not declare is named, without its value.
      {{"guess", "door.cfg", "--hard=9", "--easy", "--worse"},
       {"guess", "door.cfg"},
       true,
       nullptr,
       "--hard"},
  };
  for (const Case& c : cases) {
    Taken t = Take(c.argv, kDeclared);
    std::string where = c.argv.back();
    EXPECT_EQ(t.args, c.left) << where;
    EXPECT_EQ(t.undeclared, c.undeclared) << where;
    EXPECT_EQ(DoorOption("easy"), c.easy) << where;
    EXPECT_EQ(DoorOption("--easy"), c.easy) << where;
    EXPECT_EQ(DoorOption("level"), c.level != nullptr) << where;
    if (c.level) {
      ASSERT_NE(DoorOptionValue("level"), nullptr) << where;
      EXPECT_STREQ(DoorOptionValue("level"), c.level) << where;
    } else {
      EXPECT_EQ(DoorOptionValue("level"), nullptr) << where;
    }
    EXPECT_EQ(DoorOptionValue("easy"), nullptr) << where;  // given bare, or not at all
    EXPECT_FALSE(DoorOption("hard")) << where;
  }
}

// A door that declares no options reads its command line exactly as before.
TEST_F(DoorOptions, ADoorWithoutOptionsGetsItsCommandLineAsItIs) {
  for (const DeclaredOption* declared : {static_cast<const DeclaredOption*>(nullptr), kNone}) {
    Taken t = Take({"quenlow", "door.cfg", "--easy", "3"}, declared);
    EXPECT_EQ(t.args, (std::vector<std::string>{"quenlow", "door.cfg", "--easy", "3"}));
    EXPECT_EQ(t.undeclared, "");
    EXPECT_FALSE(DoorOption("easy"));
  }
}

}  // namespace
