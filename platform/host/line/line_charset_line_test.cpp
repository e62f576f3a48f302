// The caller's character set on a real line: what leaves on the wire, what the door reads, and
// DOOR_CHARSET=auto asking a terminal that answers, one that answers like a byte terminal and
// one that never answers.
#include <gtest/gtest.h>

#include <string>

#include "door/core/door_info.h"
#include "door/serial/com.h"
#include "platform/host/line/line_charset.h"
#include "platform/host/line/lines.h"
#include "testing/line_test_support.h"
#include "testing/reset_all.h"

namespace {

using namespace line_test;

const std::string kProbe(reinterpret_cast<const char*>(host::kCharsetProbe),
                         host::kCharsetProbeSize);

class CharsetLineTest : public testing::Test {
 protected:
  void SetUp() override { testing_support::ResetAll(); }
  void TearDown() override {
    host::CloseLines();
    host::SetLineCharset(host::Charset::kCp437);
    if (caller >= 0) close(caller);
    testing_support::ResetAll();
  }
  void Open(host::Charset charset, const char* options = ",raw") {
    host::SetLineCharset(charset);
    caller = OpenTcpDoorLine(options);
    ASSERT_GE(caller, 0);
    ComSetup(38400, 8, 0, 1);
  }
  // Opens the line with a terminal on the caller's side whose answer (nothing at all when empty)
  // is on its way already: the door finds it however slowly this machine runs, and the test
  // needs no clock of its own.
  void OpenAsking(const std::string& answer) {
    host::SetLineCharset(host::Charset::kAuto);
    int door = -1;
    TcpPair(door, caller);
    SendAll(caller, answer);
    Str255 error;
    ASSERT_TRUE(host::AttachLine(1, "fd:" + std::to_string(door) + ",raw", error)) << error.str();
    early = ReadFor(caller, kProbe.size());
    EXPECT_EQ(early.substr(0, kProbe.size()), kProbe);
    early.erase(0, kProbe.size());
    ComOpen(1);
    ComSetup(38400, 8, 0, 1);
  }
  // The next n bytes the caller receives, those that came with the question first.
  std::string Received(std::size_t n) {
    std::string got = early.substr(0, n);
    early.erase(0, got.size());
    if (got.size() < n) got += ReadFor(caller, n - got.size());
    return got;
  }
  int caller = -1;
  std::string early;  // received together with the question
};

TEST_F(CharsetLineTest, Utf8CallerGetsGlyphsAndCommandsStayCommands) {
  Open(host::Charset::kUtf8);
  DoorSend("\xC9\xCD\xBB A\xFE\r\n\x07\b\t\x1b[1;31mX\x0C");
  // The escape sequence went out, so this caller takes ANSI: its form feed clears and homes.
  const std::string want = "\u2554\u2550\u2557 A\u25A0\r\n\x07\b\t\x1b[1;31mX\x1b[2J\x1b[H";
  EXPECT_EQ(ReadFor(caller, want.size()), want);
}

TEST_F(CharsetLineTest, FormFeedStaysForACallerWithoutAnsi) {
  Open(host::Charset::kUtf8);
  DoorSend("a\x0C");
  EXPECT_EQ(ReadFor(caller, 2), "a\x0C");
}

TEST_F(CharsetLineTest, TelnetDoublesOnlyOnTheWireAndUtf8NeverMakesAnIac) {
  Open(host::Charset::kUtf8, "");
  DoorSend("\xFF");
  EXPECT_EQ(ReadFor(caller, 2), "\u00A0");  // the glyph of FFh is a no-break space
  SendAll(caller, "\xFF\xFF\xC3\xA9");      // a doubled IAC: the byte FFh, then é
  EXPECT_EQ(DoorRead(2), "?\x82");          // FFh alone is no UTF-8; é is 82h
}

TEST_F(CharsetLineTest, Cp437CallerGetsTheBytesAsTheyAre) {
  Open(host::Charset::kCp437);
  DoorSend("\xC9\x0C");
  EXPECT_EQ(ReadFor(caller, 2), "\xC9\x0C");
  SendAll(caller, "\xC3\xA9");
  EXPECT_EQ(DoorRead(2), "\xC3\xA9");
}

TEST_F(CharsetLineTest, Utf8TypingComesInAsCodePage437AndATornCharacterIsGivenUp) {
  Open(host::Charset::kUtf8);
  SendAll(caller, "\xC3\xA9\xE2\x96\x91x\xC3");  // é, light shade, x, then half a character
  EXPECT_EQ(DoorRead(3), "\x82\xB0x");
  EXPECT_EQ(DoorRead(1), "?");  // the caller stopped: the half character is not held for ever
}

TEST_F(CharsetLineTest, AutoWithAUtf8TerminalChoosesUtf8AndSwallowsTheAnswer) {
  OpenAsking("\x1b[5;1R");
  SendAll(caller, "k");
  EXPECT_EQ(DoorRead(1), "k");  // the answer was no key; what the caller types is
  EXPECT_FALSE(ComCharReady());
  DoorSend("\xC9");
  EXPECT_EQ(Received(3), "\u2554");
}

TEST_F(CharsetLineTest, AutoWithAByteTerminalKeepsCodePage437AndErasesTheQuestion) {
  OpenAsking("\x1b[5;4R");
  std::string erase(reinterpret_cast<const char*>(host::kCharsetProbeErase),
                    host::kCharsetProbeEraseSize);
  EXPECT_EQ(Received(erase.size()), erase);
  EXPECT_FALSE(ComCharReady());
  DoorSend("\xC9");
  EXPECT_EQ(Received(1), "\xC9");
}

TEST_F(CharsetLineTest, AutoWithoutAnAnswerKeepsCodePage437AndALateAnswerIsStillSwallowed) {
  OpenAsking("");
  DoorSend("\xC9");
  EXPECT_EQ(Received(1), "\xC9");
  SendAll(caller, "\x1b[5;1Rz");  // the answer of a slow link, then a key
  EXPECT_EQ(DoorRead(1), "z");
  DoorSend("\xC9");
  EXPECT_EQ(ReadFor(caller, 1), "\xC9");  // a late answer changes nothing
}

}  // namespace
