#include "door/multitask/multitask.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/hardware.h"
#include "platform/pc/machine.h"
#include "testing/reset_all.h"

namespace {

// What the environment in a test answers, and what it was asked.
struct Environment {
  bool desqview = false;
  std::uint8_t windows = 0x00;
  std::uint8_t dosMajor = 6, dosMinor = 22;
  std::string calls;
};
Environment env;

void Answer(std::uint8_t n, pc::Registers& r) {
  char call[16];
  std::snprintf(call, sizeof call, "%02X:%04X ", n, r.ax);
  env.calls += call;
  if (n == 0x21 && r.ah() == 0x2B) r.set_al(env.desqview ? 0x00 : 0xFF);
  if (n == 0x21 && r.ah() == 0x30)
    r.ax = static_cast<std::uint16_t>(env.dosMajor | env.dosMinor << 8);
  if (n == 0x2F && r.ax == 0x1600) r.set_al(env.windows);
}

class MultitaskTest : public testing::Test {
 protected:
  void SetUp() override {
    testing_support::ResetAll();
    SetLinuxHostDetectionForTest(false);
    env = Environment{};
    pc::SetSoftwareInterruptForTest(Answer);
  }
  void TearDown() override { testing_support::ResetAll(); }
};

TEST_F(MultitaskTest, PlainDosIsKindZeroAndReleaseDoesNothing) {
  EXPECT_EQ(DetectMultitasker(), 0);
  env.calls.clear();
  ReleaseTimeSlice();
  EXPECT_EQ(env.calls, "");
  EXPECT_EQ(pc::HaltIdleCount(), 0);
}

TEST_F(MultitaskTest, DetectionTable) {
  struct {
    const char* name;
    bool desqview;
    std::uint8_t windows, major, minor;
    int kind;
  } cases[] = {
      {"DESQview", true, 0x00, 6, 22, 1},
      {"DESQview wins over Windows", true, 0x04, 20, 30, 1},
      {"Windows 3", false, 0x03, 6, 22, 2},
      {"Windows 4", false, 0x04, 7, 10, 2},
      {"Windows/386 01h", false, 0x01, 6, 22, 0},
      {"Windows/386 FFh", false, 0xFF, 6, 22, 0},
      {"80h", false, 0x80, 6, 22, 0},
      {"Windows 2", false, 0x02, 6, 22, 0},
      {"Windows wins over OS/2", false, 0x03, 20, 0, 2},
      {"OS/2 2.0", false, 0x00, 20, 0, 3},
      {"OS/2 20.09", false, 0x00, 20, 9, 3},
      {"OS/2 2.1", false, 0x00, 20, 10, 4},
      {"OS/2 2.3", false, 0x00, 20, 30, 4},
      {"version 19.99", false, 0x00, 19, 99, 0},
      {"version 255.255", false, 0x00, 255, 255, 4},
  };
  for (const auto& c : cases) {
    MultitaskResetForTest();
    SetLinuxHostDetectionForTest(false);
    env = Environment{c.desqview, c.windows, c.major, c.minor, ""};
    EXPECT_EQ(DetectMultitasker(), c.kind) << c.name;
  }
}

TEST_F(MultitaskTest, ProbesRunInOrderAndStopAtTheFirstAnswer) {
  env.windows = 0x03;
  DetectMultitasker();
  EXPECT_EQ(env.calls, "21:2B01 2F:1600 ");
}

TEST_F(MultitaskTest, ReleaseActions) {
  struct {
    const char* name;
    bool desqview;
    std::uint8_t windows, major, minor;
    const char* calls;
    int halts;
  } cases[] = {
      {"DESQview", true, 0x00, 6, 22, "15:101A 15:1000 15:1025 ", 0},
      {"Windows", false, 0x03, 6, 22, "2F:1680 ", 0},
      {"OS/2 2.0", false, 0x00, 20, 0, "2F:1680 ", 0},
      {"OS/2 2.1", false, 0x00, 20, 10, "", 1},
  };
  for (const auto& c : cases) {
    testing_support::ResetAll();
    SetLinuxHostDetectionForTest(false);
    pc::SetSoftwareInterruptForTest(Answer);
    env = Environment{c.desqview, c.windows, c.major, c.minor, ""};
    DetectMultitasker();
    env.calls.clear();
    ReleaseTimeSlice();
    EXPECT_EQ(env.calls, c.calls) << c.name;
    EXPECT_EQ(pc::HaltIdleCount(), c.halts) << c.name;
  }
}

TEST_F(MultitaskTest, ReleaseBeforeDetectionDoesNothing) {
  env.desqview = true;
  ReleaseTimeSlice();
  EXPECT_EQ(env.calls, "");
}

TEST_F(MultitaskTest, LinuxHostIsFoundAfterTheFourAndReleaseReturns) {
  SetLinuxHostDetectionForTest(true);
  EXPECT_EQ(DetectMultitasker(), kMultitaskerLinux);
  env.calls.clear();
  ReleaseTimeSlice();  // a manual clock: the idle wait does not block
  EXPECT_EQ(env.calls, "");
  MultitaskResetForTest();
  SetLinuxHostDetectionForTest(true);
  env.desqview = true;
  EXPECT_EQ(DetectMultitasker(), kMultitaskerDesqview);
}

}  // namespace
