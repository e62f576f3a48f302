#include "door/output/screen_copy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "door/core/door_info.h"
#include "platform/console.h"
#include "platform/hardware.h"
#include "platform/pc/port_bus.h"
#include "platform/pc/screen.h"
#include "testing/reset_all.h"

namespace {

class ScreenCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::ResetAll();
    // A screen where every cell differs: character and attribute from its position.
    std::uint8_t* v = pc::DisplayMemory();
    for (int i = 0; i < 2000; ++i) {
      v[2 * i] = static_cast<std::uint8_t>(i * 7);
      v[2 * i + 1] = static_cast<std::uint8_t>(i / 80 + i);
    }
  }
  void TearDown() override {
    pc::SetAccessLog(false);
    testing_support::ResetAll();
  }
  static std::uint8_t* Video() { return pc::DisplayMemory(); }
};

TEST_F(ScreenCopyTest, WholeScreenRoundTrip) {
  ScreenImage image;
  SaveScreen(1, 1, 80, 25, &image);
  EXPECT_EQ(std::memcmp(image.bytes, Video(), 4000), 0);
  std::vector<std::uint8_t> before(Video(), Video() + 4000);
  crt::ClrScr();
  RestoreScreen(1, 1, 80, 25, &image);
  EXPECT_EQ(std::memcmp(before.data(), Video(), 4000), 0);
}

TEST_F(ScreenCopyTest, RectanglesAndTheirLayout) {
  struct Case {
    int x1, y1, x2, y2;
    std::size_t bytes;
  } cases[] = {{1, 5, 79, 5, 158}, {1, 7, 80, 10, 640}, {1, 18, 80, 21, 640},
               {1, 3, 80, 3, 160}, {10, 2, 12, 4, 18},  {80, 25, 80, 25, 2}};
  for (const Case& c : cases) {
    std::uint8_t buf[700];
    std::memset(buf, 0xEE, sizeof buf);
    SaveScreen(c.x1, c.y1, c.x2, c.y2, buf);
    int w = c.x2 - c.x1 + 1;
    for (int y = c.y1; y <= c.y2; ++y)
      for (int x = c.x1; x <= c.x2; ++x)
        for (int b = 0; b < 2; ++b)
          ASSERT_EQ(buf[((y - c.y1) * w + (x - c.x1)) * 2 + b], Video()[ScreenOffset(x, y) + b])
              << x << "," << y;
    EXPECT_EQ(buf[c.bytes], 0xEE) << "wrote past " << c.bytes << " bytes";
    EXPECT_NE(buf[c.bytes - 1], 0xEE);
  }
  LineImage lines;
  SaveScreen(1, 7, 80, 10, &lines);
  EXPECT_EQ(lines.bytes[160], Video()[ScreenOffset(1, 8)]);  // column 1, row 8
}

TEST_F(ScreenCopyTest, RestoreTouchesOnlyTheRectangle) {
  std::uint8_t row[158];
  std::memset(row, 'r', sizeof row);
  std::vector<std::uint8_t> before(Video(), Video() + 4000);
  RestoreScreen(1, 5, 79, 5, row);
  for (int i = 0; i < 4000; ++i) {
    bool inside = i >= ScreenOffset(1, 5) && i < ScreenOffset(80, 5);
    ASSERT_EQ(Video()[i], inside ? 'r' : before[i]) << i;
  }
}

TEST_F(ScreenCopyTest, MonochromeCopiesFromTheMonochromeCard) {
  pc::SetStartupVideoModeForTest(7);
  door.videoSegment = 0xB000;
  crt::Write("mono");
  ScreenImage image;
  SaveScreen(1, 1, 80, 25, &image);
  EXPECT_EQ(image.bytes[0], 'm');
  EXPECT_EQ(image.bytes[6], 'o');
  pc::SetStartupVideoModeForTest(3);
}

TEST_F(ScreenCopyTest, RectangleOutsideTheScreenCopiesNothing) {
  std::uint8_t buf[4];
  std::memset(buf, 0xEE, sizeof buf);
  std::vector<std::uint8_t> before(Video(), Video() + 4000);
  for (auto r : {std::array<int, 4>{0, 1, 1, 1},
                 {1, 1, 81, 1},
                 {2, 1, 1, 1},
                 {1, 26, 1, 26},
                 {1, 2, 1, 1},
                 {1, -5, 1, 1}}) {
    SaveScreen(r[0], r[1], r[2], r[3], buf);
    RestoreScreen(r[0], r[1], r[2], r[3], buf);
  }
  EXPECT_EQ(buf[0], 0xEE);
  EXPECT_EQ(std::memcmp(before.data(), Video(), 4000), 0);
}

TEST_F(ScreenCopyTest, WithoutTheSnowOptionNoPortIsTouched) {
  pc::SetAccessLog(true);
  ScreenImage image;
  SaveScreen(1, 1, 80, 25, &image);
  RestoreScreen(1, 1, 80, 25, &image);
  EXPECT_TRUE(pc::TakeAccessLog().empty());
}

TEST_F(ScreenCopyTest, SnowGuardBlanksTheDisplayFromRetraceToTheEnd) {
  crt::SetCheckSnow(true);
  pc::SetAccessLog(true);
  ScreenImage image;
  SaveScreen(1, 1, 80, 25, &image);
  std::vector<pc::BusEvent> log = pc::TakeAccessLog();
  ASSERT_GE(log.size(), 3u);
  // Status reads until one shows the retrace, then video off, then the BIOS's mode value.
  std::size_t i = 0;
  while (i < log.size() && log[i].kind == pc::BusEventKind::kIn) {
    EXPECT_EQ(log[i].port, 0x3DA);
    bool retrace = log[i].value & 0x08;
    ++i;
    if (retrace) break;
  }
  EXPECT_TRUE(log[i - 1].value & 0x08);
  ASSERT_EQ(log.size(), i + 2);
  EXPECT_EQ(log[i].kind, pc::BusEventKind::kOut);
  EXPECT_EQ(log[i].port, 0x3D8);
  EXPECT_EQ(log[i].value, 0x25);
  EXPECT_EQ(log[i + 1].port, 0x3D8);
  EXPECT_EQ(log[i + 1].value, pc::BiosModeByte());
  EXPECT_TRUE(pc::DisplayEnabled());
  EXPECT_EQ(std::memcmp(image.bytes, Video(), 4000), 0);
}

TEST_F(ScreenCopyTest, DisplayIsOffDuringTheGuardedCopy) {
  crt::SetCheckSnow(true);
  VideoCopyBegin();
  EXPECT_FALSE(pc::DisplayEnabled());
  EXPECT_EQ(pc::CgaModeRegister(), 0x25);
  VideoCopyEnd();
  EXPECT_TRUE(pc::DisplayEnabled());
  EXPECT_EQ(pc::CgaModeRegister(), 0x29);
}

}  // namespace
