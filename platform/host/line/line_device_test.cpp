#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "door/core/door_info.h"
#include "door/serial/com.h"
#include "platform/host/line/line_core.h"
#include "platform/host/line/lines.h"
#include "testing/line_test_support.h"
#include "testing/reset_all.h"

namespace {

using namespace line_test;

class DeviceLineTest : public testing::Test {
 protected:
  void SetUp() override {
    testing_support::ResetAll();
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  }
  void TearDown() override {
    host::CloseLines();
    if (master >= 0) close(master);
    close(slave);
    testing_support::ResetAll();
  }
  void Open() {
    Str255 error;
    ASSERT_TRUE(host::AttachLine(1, name, error)) << error.str();
    ComOpen(1);
  }
  int master = -1, slave = -1;
  char name[128] = {};
};

TEST_F(DeviceLineTest, DataBothWaysAndCarrierWhileOpen) {
  Open();
  ComSetup(38400, 8, 0, 1);
  EXPECT_TRUE(ComCarrier());
  ASSERT_EQ(write(master, "ping", 4), 4);
  EXPECT_EQ(DoorRead(4), "ping");
  DoorSend("pong\xFF");  // no telnet on a device
  EXPECT_EQ(ReadFor(master, 5), "pong\xFF");
}

TEST_F(DeviceLineTest, DivisorAndFormatSetTheDevice) {
  Open();
  struct {
    std::int32_t rate;
    speed_t speed;
  } cases[] = {{300, B300},     {1200, B1200},    {2400, B2400},   {9600, B9600},
               {14400, B19200}, {19200, B19200},  {28800, B38400}, {38400, B38400},
               {57600, B57600}, {115200, B115200}};
  // The line's thread sets the device (the program thread makes no system call for it): a byte sent
  // after the set-up leaves only once the device has its new speed.
  auto speedAfterSetup = [this](std::int32_t rate) {
    ComSetup(rate, 8, 0, 1);
    DoorSend("s");
    EXPECT_EQ(ReadFor(master, 1), "s") << rate;
    termios t{};
    EXPECT_EQ(tcgetattr(slave, &t), 0);
    return cfgetospeed(&t);
  };
  for (const auto& c : cases) EXPECT_EQ(speedAfterSetup(c.rate), c.speed) << c.rate;
  speedAfterSetup(2400);
  // A rate above 115200 writes divisor 0, which leaves the speed as it was.
  EXPECT_EQ(speedAfterSetup(230400), static_cast<speed_t>(B2400));
}

// A pty keeps 8 bits without parity whatever it is told, so the format is checked on the flags.
TEST(LineFormatTest, LcrBecomesTermiosFlags) {
  struct {
    std::uint8_t lcr;
    tcflag_t size;
    bool stop2, parity, odd;
  } cases[] = {{0x03, CS8, false, false, false}, {0x1A, CS7, false, true, false},
               {0x0E, CS7, true, true, true},    {0x00, CS5, false, false, false},
               {0x05, CS6, true, false, false},  {0x1F, CS8, true, true, false}};
  for (const auto& c : cases) {
    termios t{};
    t.c_cflag = CS8 | CSTOPB | PARENB | PARODD | CREAD;
    cfsetospeed(&t, B1200);
    host::detail::ApplyLineFormat(t, 0, c.lcr);
    EXPECT_EQ(t.c_cflag & CSIZE, c.size) << int(c.lcr);
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.stop2) << int(c.lcr);
    EXPECT_EQ((t.c_cflag & PARENB) != 0, c.parity) << int(c.lcr);
    EXPECT_EQ((t.c_cflag & PARODD) != 0, c.odd) << int(c.lcr);
    EXPECT_TRUE(t.c_cflag & CREAD);
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B1200));  // divisor 0: speed kept
  }
  termios t{};
  host::detail::ApplyLineFormat(t, 12, 0x03);
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B9600));
  EXPECT_EQ(cfgetispeed(&t), static_cast<speed_t>(B9600));
}

TEST(NearestSpeedTest, PicksTheClosestTermiosSpeed) {
  struct {
    long rate, chosen;
  } cases[] = {{115200, 115200}, {16800, 19200}, {14400, 19200}, {7200, 9600},
               {1, 50},          {57600, 57600}, {28800, 38400}, {500000, 230400}};
  // 7200 lies halfway between 4800 and 9600: the faster wins.
  for (const auto& c : cases) {
    long chosen = 0;
    host::detail::NearestSpeed(c.rate, chosen);
    EXPECT_EQ(chosen, c.chosen) << c.rate;
  }
}

TEST_F(DeviceLineTest, OtherSideClosingIsAHangUp) {
  Open();
  close(master);
  master = -1;
  EXPECT_TRUE(WaitUntil([] { return !ComCarrier(); }));
}

}  // namespace
