#include "platform/host/line/cp437_glyphs.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Utf8(std::uint8_t ch) {
  const host::Glyph& g = host::Cp437Glyph(ch);
  return std::string(g.bytes, g.size);
}

TEST(TerminalGlyphsTest, ControlCellsAreGlyphs) {
  // Cells 01h..1Fh and 7Fh as the PC draws them; 00h is blank.
  const char* low[32] = {" ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙",
                         "♂", "♀", "♪", "♫", "☼", "►", "◄", "↕", "‼", "¶", "§",
                         "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼"};
  for (int i = 0; i < 32; ++i) EXPECT_EQ(Utf8(static_cast<std::uint8_t>(i)), low[i]) << i;
  EXPECT_EQ(Utf8(0x7F), "⌂");
}

TEST(TerminalGlyphsTest, HighHalfAndAscii) {
  struct Case {
    std::uint8_t ch;
    const char* utf8;
  } cases[] = {{'A', "A"},  {' ', " "},  {'~', "~"},  {0x80, "Ç"},     {0x81, "ü"},
               {0x9B, "¢"}, {0xB0, "░"}, {0xB3, "│"}, {0xC4, "─"},     {0xC9, "╔"},
               {0xCD, "═"}, {0xBB, "╗"}, {0xDA, "┌"}, {0xDB, "█"},     {0xE1, "ß"},
               {0xE3, "π"}, {0xF8, "°"}, {0xFE, "■"}, {0xFF, "\u00A0"}};
  for (const Case& c : cases) EXPECT_EQ(Utf8(c.ch), c.utf8) << int(c.ch);
}

TEST(TerminalGlyphsTest, EveryGlyphIsPrintableUtf8) {
  for (int i = 0; i < 256; ++i) {
    const host::Glyph& g = host::Cp437Glyph(static_cast<std::uint8_t>(i));
    ASSERT_GE(g.size, 1);
    char32_t u = host::Cp437Unicode(static_cast<std::uint8_t>(i));
    EXPECT_TRUE(u >= 0x20 && u != 0x7F && !(u >= 0x80 && u < 0xA0)) << i;
    if (g.size == 1) {
      EXPECT_LT(static_cast<unsigned char>(g.bytes[0]), 0x80);
    }
  }
}

TEST(TerminalGlyphsTest, TypedCharactersBackToTheCodePage) {
  EXPECT_EQ(host::Cp437FromUnicode(U'a'), 'a');
  EXPECT_EQ(host::Cp437FromUnicode(U'é'), 0x82);
  EXPECT_EQ(host::Cp437FromUnicode(U'Ä'), 0x8E);
  EXPECT_EQ(host::Cp437FromUnicode(U'ñ'), 0xA4);
  EXPECT_EQ(host::Cp437FromUnicode(U'€'), -1);
  EXPECT_EQ(host::Cp437FromUnicode(U'ł'), -1);
  for (int i = 0x80; i < 256; ++i)
    EXPECT_EQ(host::Cp437FromUnicode(host::Cp437Unicode(static_cast<std::uint8_t>(i))), i);
}

}  // namespace
