#include "door/output/ansi_color.h"

#include <gtest/gtest.h>

namespace {

TEST(AnsiColorTest, SequenceForEachKindOfAttribute) {
  struct Case {
    int attr;
    const char* seq;
  } cases[] = {
      {0x07, "\x1b[0;37;40m"},   {0x0E, "\x1b[0;1;33;40m"},     {0x1F, "\x1b[0;1;37;44m"},
      {0x70, "\x1b[0;30;47m"},   {0x8C, "\x1b[0;5;1;31;40m"},   {0x4E, "\x1b[0;1;33;41m"},
      {0x80, "\x1b[0;5;30;40m"}, {0xFF, "\x1b[0;5;1;37;47m"},   {0x00, "\x1b[0;30;40m"},
      {0x107, "\x1b[0;37;40m"},  {0x7F8C, "\x1b[0;5;1;31;40m"},  // high bits ignored
  };
  for (const Case& c : cases) EXPECT_EQ(AnsiColor(c.attr), c.seq) << std::hex << c.attr;
}

TEST(AnsiColorTest, LengthsAndEveryColourPair) {
  EXPECT_EQ(AnsiColor(0x07).size(), 10u);
  EXPECT_EQ(AnsiColor(0x8F).size(), 14u);
  const char ansi[] = "04261537";  // PC colour n is ANSI digit ansi[n]
  for (int fg = 0; fg < 8; ++fg) {
    for (int bg = 0; bg < 8; ++bg) {
      std::string want = std::string("\x1b[0;3") + ansi[fg] + ";4" + ansi[bg] + "m";
      EXPECT_EQ(AnsiColor(fg | (bg << 4)), want);
      EXPECT_EQ(PcColourOfAnsiDigit(AnsiDigitOfPcColour(fg)), fg);
    }
  }
}

}  // namespace
