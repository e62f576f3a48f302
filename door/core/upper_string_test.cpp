#include "door/core/upper_string.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(UpperString, ChangesOnlyTheLettersAToZ) {
  EXPECT_EQ(UpperString(""), "");
  EXPECT_EQ(UpperString("gap"), "GAP");
  EXPECT_EQ(UpperString("c:\\sf\\ z{}`@[1]"), "C:\\SF\\ Z{}`@[1]");
  EXPECT_EQ(UpperString("\x81\x82\xA4"), "\x81\x82\xA4");  // code page 437 letters stay
  EXPECT_EQ(UpperString(std::string(255, 'q')), std::string(255, 'Q'));
}

}  // namespace
