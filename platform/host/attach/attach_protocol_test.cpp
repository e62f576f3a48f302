// The attach socket's messages: whole messages come out however the bytes are split, and
// anything that is not a message is garbage for good.
#include "platform/host/attach/attach_protocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace quenlow::host {
namespace {

std::vector<AttachMessage> Feed(AttachParser& p, const std::string& bytes) {
  std::vector<AttachMessage> out;
  for (char c : bytes) {
    AttachMessage m;
    AttachParseByte(p, static_cast<std::uint8_t>(c), m);
    if (m.event != AttachEvent::kNone) out.push_back(m);
  }
  return out;
}

TEST(AttachProtocol, KeysAndSizesComeOutWhole) {
  AttachParser p;
  std::string keys = std::string("K\x05\x1b[18~", 7);
  std::string size = std::string("W\x04\x00\x19\x00\x50", 6);
  std::vector<AttachMessage> got = Feed(p, keys + size + keys);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].event, AttachEvent::kKeys);
  EXPECT_EQ(got[0].keyCount, 5);
  EXPECT_EQ(got[1].event, AttachEvent::kSize);
  EXPECT_EQ(got[1].rows, 25);
  EXPECT_EQ(got[1].cols, 80);
  EXPECT_EQ(got[2].event, AttachEvent::kKeys);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(got[2].keys), 5), "\x1b[18~");
}

TEST(AttachProtocol, GarbageIsGarbageForGood) {
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"an unknown type", std::string("X\x01a", 3)},
      {"a terminal's raw key bytes", "\x1b[A"},
      {"keys of length 0", std::string("K\x00", 2)},
      {"a size of 3 bytes", std::string("W\x03\x00\x19\x00", 5)},
      {"a size of 5 bytes", std::string("W\x05\x00\x19\x00\x50\x00", 7)},
      {"0 rows", std::string("W\x04\x00\x00\x00\x50", 6)},
      {"10000 columns", std::string("W\x04\x00\x19\x27\x10", 6)},
      {"a NUL type", std::string("\x00", 1)},
  };
  for (const Case& c : cases) {
    AttachParser p;
    std::vector<AttachMessage> got = Feed(p, c.bytes);
    ASSERT_FALSE(got.empty()) << c.what;
    EXPECT_EQ(got.back().event, AttachEvent::kGarbage) << c.what;
    // A good message after the garbage is not taken.
    got = Feed(p, std::string("K\x01q", 3));
    ASSERT_EQ(got.size(), 3u) << c.what;
    for (const AttachMessage& m : got) EXPECT_EQ(m.event, AttachEvent::kGarbage) << c.what;
  }
}

TEST(AttachProtocol, EncodersGiveWhatTheParserTakes) {
  std::uint8_t msg[300];
  std::string many(300, 'a');
  std::size_t n =
      EncodeKeysMessage(reinterpret_cast<const std::uint8_t*>(many.data()), many.size(), msg);
  EXPECT_EQ(n, 257u);  // at most 255 keys a message
  AttachParser p;
  std::vector<AttachMessage> got = Feed(p, std::string(reinterpret_cast<char*>(msg), n));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].keyCount, 255);
  EXPECT_EQ(EncodeKeysMessage(msg, 0, msg), 0u);

  struct Size {
    int rows, cols, wantRows, wantCols;
  } sizes[] = {{25, 80, 25, 80}, {300, 1000, 300, 1000}, {0, -5, 1, 1}, {20000, 12000, 9999, 9999}};
  for (const Size& s : sizes) {
    n = EncodeSizeMessage(s.rows, s.cols, msg);
    got = Feed(p, std::string(reinterpret_cast<char*>(msg), n));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].event, AttachEvent::kSize);
    EXPECT_EQ(got[0].rows, s.wantRows);
    EXPECT_EQ(got[0].cols, s.wantCols);
  }
}

std::vector<AttachScreen> Screens(ScreenParser& p, const std::string& bytes, std::size_t piece,
                                  bool& garbage) {
  std::vector<AttachScreen> out;
  garbage = false;
  for (std::size_t at = 0; at < bytes.size() && !garbage;) {
    std::size_t n = std::min(piece, bytes.size() - at);
    const auto* b = reinterpret_cast<const std::uint8_t*>(bytes.data() + at);
    while (n > 0) {
      std::size_t used = 0;
      AttachScreen s;
      ScreenEvent e = ScreenParseBytes(p, b, n, used, s);
      if (e == ScreenEvent::kGarbage) {
        garbage = true;
        break;
      }
      if (e == ScreenEvent::kScreen) out.push_back(s);
      b += used;
      n -= used;
      at += used;
    }
  }
  return out;
}

TEST(AttachProtocol, ScreensComeOutWholeHoweverTheBytesAreSplit) {
  AttachScreen one, two;
  for (std::size_t i = 0; i < kScreenCells; ++i) {
    one.cells[i] = static_cast<std::uint8_t>(i * 7);
    two.cells[i] = static_cast<std::uint8_t>(255 - i);
  }
  one.cursorRow = 24;
  one.cursorCol = 79;
  two.cursorShape = 0x2000;
  two.bell = true;
  std::uint8_t msg[kScreenMessageSize];
  std::string bytes(reinterpret_cast<char*>(msg), EncodeScreenMessage(one, msg));
  bytes.append(reinterpret_cast<char*>(msg), EncodeScreenMessage(two, msg));
  for (std::size_t piece : {std::size_t{1}, std::size_t{5}, std::size_t{4006}, std::size_t{9000}}) {
    ScreenParser p;
    bool garbage = false;
    std::vector<AttachScreen> got = Screens(p, bytes, piece, garbage);
    ASSERT_FALSE(garbage);
    ASSERT_EQ(got.size(), 2u) << piece;
    EXPECT_EQ(std::memcmp(got[0].cells, one.cells, kScreenCells), 0);
    EXPECT_EQ(got[0].cursorRow, 24);
    EXPECT_EQ(got[0].cursorCol, 79);
    EXPECT_TRUE(got[0].CursorVisible());
    EXPECT_FALSE(got[0].bell);
    EXPECT_EQ(std::memcmp(got[1].cells, two.cells, kScreenCells), 0);
    EXPECT_FALSE(got[1].CursorVisible());
    EXPECT_TRUE(got[1].bell);
  }
}

// A peer that is not a door is found out by its first bytes, and nothing it sends after is a
// screen.
TEST(AttachProtocol, WhatIsNotAScreenIsGarbageForGood) {
  AttachScreen good{};
  std::uint8_t msg[kScreenMessageSize];
  std::string screen(reinterpret_cast<char*>(msg), EncodeScreenMessage(good, msg));
  std::string badFlags = screen;
  badFlags[5] = 0x02;
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"a terminal's title", "\x1b]2;PWNED\x07"},
      {"a clipboard write", "\x1b]52;c;cHduZWQ=\x07"},
      {"a reset",
       "\x1b"
       "c"},
      {"text", "hello"},
      {"a screen with unknown flags", badFlags},
  };
  for (const Case& c : cases) {
    ScreenParser p;
    bool garbage = false;
    std::vector<AttachScreen> got = Screens(p, c.bytes + screen, 1, garbage);
    EXPECT_TRUE(garbage) << c.what;
    EXPECT_TRUE(got.empty()) << c.what;
    std::size_t used = 0;
    AttachScreen s;
    EXPECT_EQ(ScreenParseBytes(p, msg, sizeof msg, used, s), ScreenEvent::kGarbage) << c.what;
  }
}

}  // namespace
}  // namespace quenlow::host
