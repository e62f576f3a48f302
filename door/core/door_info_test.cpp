#include "door/core/door_info.h"

#include <gtest/gtest.h>

namespace {

TEST(DoorInfo, EveryFieldStartsAtItsValueAtLoad) {
  door.userName = "Somebody";
  door.minutesLeft = 5;
  door.comPort = 2;
  ResetDoorInfo();

  EXPECT_TRUE(door.userName.empty());
  EXPECT_TRUE(door.firstName.empty());
  EXPECT_TRUE(door.doorName.empty());
  EXPECT_TRUE(door.userCity.empty());
  EXPECT_TRUE(door.userPhone.empty());
  EXPECT_EQ(door.ansiGraphics, 1);
  EXPECT_EQ(door.securityLevel, 0);
  EXPECT_EQ(door.baudRate, 0);
  EXPECT_EQ(door.minutesLeft, 60);
  EXPECT_TRUE(door.configField3.empty());
  EXPECT_TRUE(door.configField4.empty());
  EXPECT_EQ(door.lockedBaud, 0);
  EXPECT_TRUE(door.dropPath.empty());
  EXPECT_TRUE(door.userAlias.empty());
  EXPECT_EQ(door.errorCorrected, 0);
  EXPECT_EQ(door.nodeNumber, 1);
  EXPECT_EQ(door.irqOverride, 0);
  EXPECT_EQ(door.portOpen, 0);
  EXPECT_EQ(door.ansiSavedRow, 1);
  EXPECT_EQ(door.ansiSavedCol, 1);
  EXPECT_TRUE(door.ansiBuffer.empty());
  EXPECT_EQ(door.cursorShape, -1);
  EXPECT_EQ(door.statusLineOn, 1);
  EXPECT_EQ(door.statusHelp, 0);
  EXPECT_EQ(door.videoSegment, 0xB800);
  EXPECT_EQ(door.ctsFlow, 1);
  EXPECT_EQ(door.xonXoffFlow, 1);
  EXPECT_EQ(door.xoffReceived.load(), 0);
  EXPECT_EQ(door.inChat, 0);
  EXPECT_EQ(door.irqOnSlave, 0);
  EXPECT_EQ(door.comPort, 0);
  EXPECT_EQ(door.timeOn.hour, 0);
  EXPECT_EQ(door.timeOn.minute, 0);
  EXPECT_EQ(door.timeOn.second, 0);
  EXPECT_EQ(door.multitasker, 0);
}

TEST(DoorInfo, FieldWidthsAreThoseOfTheRecord) {
  static_assert(sizeof(door.securityLevel) == 2 && sizeof(door.minutesLeft) == 2);
  static_assert(sizeof(door.baudRate) == 4 && sizeof(door.lockedBaud) == 4);
  static_assert(sizeof(door.ansiGraphics) == 1 && sizeof(door.xoffReceived) == 1);
  static_assert(std::is_signed_v<decltype(door.cursorShape)>);
  static_assert(!std::is_signed_v<decltype(door.videoSegment)>);
  SUCCEED();
}

TEST(Str255, KeepsAtMost255BytesAndItsLength) {
  std::string longText(300, 'x');
  Str255 s(longText);
  EXPECT_EQ(s.size(), 255u);
  s.push_back('y');
  EXPECT_EQ(s.size(), 255u);
  Str255 withNul(std::string_view("a\0b", 3));
  EXPECT_EQ(withNul.size(), 3u);
  EXPECT_EQ(withNul.at(1), 0);
  Str255 joined = Str255("ab") + "cd";
  EXPECT_EQ(joined, "abcd");
}

}  // namespace
