#include <gtest/gtest.h>

#include "platform/console.h"
#include "platform/hardware.h"
#include "platform/pc/screen.h"

namespace {

class VideoBiosTest : public ::testing::Test {
 protected:
  void SetUp() override { crt::ResetForTest(); }
  void TearDown() override { pc::SetStartupVideoModeForTest(3); }
};

TEST_F(VideoBiosTest, ReadsAndSetsTheCursorShape) {
  pc::Registers r;
  r.ax = 0x0300;
  crt::GotoXY(12, 5);
  pc::VideoBios(r);
  EXPECT_EQ(r.cx, 0x0607);
  EXPECT_EQ(r.dx, (4 << 8) | 11);  // row and column from 0
  EXPECT_TRUE(pc::CursorVisible());

  r.ax = 0x0100;
  r.cx = 0x2000;
  pc::VideoBios(r);
  EXPECT_FALSE(pc::CursorVisible());
  r.ax = 0x0300;
  pc::VideoBios(r);
  EXPECT_EQ(r.cx, 0x2000);

  pc::SetStartupVideoModeForTest(7);
  r.ax = 0x0300;
  pc::VideoBios(r);
  EXPECT_EQ(r.cx, 0x0B0C);  // the monochrome card's shape
}

TEST_F(VideoBiosTest, VideoMemoryIsThereOnlyAtTheInstalledCard) {
  EXPECT_EQ(pc::VideoMemory(0xB800), pc::DisplayMemory());
  EXPECT_NE(pc::VideoMemory(0xB000), pc::DisplayMemory());
  pc::SetStartupVideoModeForTest(7);
  EXPECT_EQ(pc::VideoMemory(0xB000), pc::DisplayMemory());
  EXPECT_NE(pc::VideoMemory(0xB800), pc::DisplayMemory());
}

TEST_F(VideoBiosTest, CgaRetraceComesRoundAndModeRegisterBlanksTheDisplay) {
  int retraces = 0;
  for (int i = 0; i < 16; ++i) retraces += (pc::CgaStatusRead() & 0x08) ? 1 : 0;
  EXPECT_GT(retraces, 0);
  EXPECT_LT(retraces, 16);
  EXPECT_EQ(pc::BiosModeByte(), 0x29);
  EXPECT_TRUE(pc::DisplayEnabled());
  pc::CgaModeWrite(0x25);
  EXPECT_FALSE(pc::DisplayEnabled());
  pc::CgaModeWrite(pc::BiosModeByte());
  EXPECT_TRUE(pc::DisplayEnabled());

  pc::SetStartupVideoModeForTest(7);
  EXPECT_EQ(pc::CgaStatusRead(), 0xFF);  // no CGA on a monochrome machine
}

}  // namespace
