#include "platform/host/line/line_telnet.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

using namespace std::string_literals;
using host::TelnetDecode;
using host::TelnetDecoder;

std::string Decode(TelnetDecoder& d, const std::string& in) {
  std::string out(in.size(), '\0');
  int n = TelnetDecode(d, reinterpret_cast<const std::uint8_t*>(in.data()),
                       static_cast<int>(in.size()), reinterpret_cast<std::uint8_t*>(out.data()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::string DecodeByteByByte(TelnetDecoder& d, const std::string& in) {
  std::string out;
  for (char c : in) out += Decode(d, std::string(1, c));
  return out;
}

std::string Replies(TelnetDecoder& d) {
  std::string r(reinterpret_cast<const char*>(d.replies), static_cast<std::size_t>(d.replyBytes));
  d.replyBytes = 0;
  return r;
}

const std::string IAC = "\xFF"s;

TEST(TelnetDecodeTest, CasesWholeAndSplit) {
  struct {
    const char* name;
    std::string in, out;
  } cases[] = {
      {"plain text", "hello", "hello"},
      {"escaped FF", "a" + IAC + IAC + "b"s,
       "a\xFF"
       "b"},
      {"CR NUL", std::string("a\r\0b", 4), "a\rb"},
      {"CR LF", "a\r\nb", "a\rb"},
      {"CR CR LF", "\r\r\n", "\r\r"},
      {"lone LF stays", "a\nb", "a\nb"},
      {"NUL not after CR stays", std::string("a\0b", 3), std::string("a\0b", 3)},
      {"CR then other", "\rx", "\rx"},
      {"option requests", IAC + "\xFD\x01"s + "x" + IAC + "\xFB\x03"s + IAC + "\xFC\x18"s + "y",
       "xy"},
      {"two-byte commands", IAC + "\xF1"s + "a" + IAC + "\xF9"s + "b" + IAC + "\xF6"s, "ab"},
      {"sub-negotiation", "a" + IAC + "\xFA\x18\x00xterm"s + IAC + "\xF0"s + "b", "ab"},
      {"IAC IAC inside SB", IAC + "\xFA\x1F"s + IAC + IAC + "\x00"s + IAC + "\xF0"s + "z", "z"},
      {"CR then IAC then LF", "\r" + IAC + "\xF1\n"s, "\r\n"},
      {"FF escaped after CR", "\r" + IAC + IAC, "\r\xFF"},
  };
  for (const auto& c : cases) {
    TelnetDecoder whole, split;
    EXPECT_EQ(Decode(whole, c.in), c.out) << c.name;
    EXPECT_EQ(DecodeByteByByte(split, c.in), c.out) << c.name << " (byte by byte)";
  }
}

TEST(TelnetDecodeTest, EndlessSubNegotiationKeepsNothing) {
  TelnetDecoder d;
  EXPECT_EQ(Decode(d, IAC + "\xFA\x18"s), "");
  std::string junk(1 << 20, 'j');
  for (int i = 0; i < 8; ++i) EXPECT_EQ(Decode(d, junk), "");
  EXPECT_EQ(Decode(d, IAC + "\xF0"s + "back"), "back");
}

TEST(TelnetDecodeTest, ListenerRefusesWhatItDidNotOffer) {
  TelnetDecoder d;
  d.answer = true;
  Decode(d, IAC + "\xFD\x01"s);  // DO ECHO: offered, no answer
  Decode(d, IAC + "\xFD\x03"s);  // DO SGA
  Decode(d, IAC + "\xFB\x00"s);  // WILL BINARY: asked for
  EXPECT_EQ(Replies(d), "");
  Decode(d, IAC + "\xFD\x18"s);                      // DO TERMINAL-TYPE
  Decode(d, IAC + "\xFB\x1F"s);                      // WILL NAWS
  Decode(d, IAC + "\xFC\x01"s + IAC + "\xFE\x01"s);  // WONT/DONT: nothing to say
  EXPECT_EQ(Replies(d), IAC + "\xFC\x18"s + IAC + "\xFE\x1F"s);
}

TEST(TelnetDecodeTest, AnsweringIsBoundedAndOffWhenNotListening) {
  TelnetDecoder quiet;
  Decode(quiet, IAC + "\xFD\x18"s);
  EXPECT_EQ(Replies(quiet), "");
  TelnetDecoder d;
  d.answer = true;
  std::string flood;
  for (int i = 0; i < 100; ++i) flood += IAC + "\xFD\x18"s;
  EXPECT_EQ(Decode(d, flood + "k"), "k");
  EXPECT_EQ(d.replyBytes, TelnetDecoder::kMaxReplies * 3);
}

}  // namespace

namespace {

// The golden files of tests/data/telnet: what a caller's client sends, what the door reads of
// it and what it answers as the listener, decoded whole and byte by byte.
std::string ReadFile(const std::string& path) {
  std::string out;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
  }
  return out;
}

TEST(TelnetDecodeTest, GoldenFiles) {
  const std::string dir = std::string(QUENLOW_TEST_DATA) + "/telnet";
  int cases = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".in") continue;
    std::string base = entry.path().string();
    base.resize(base.size() - 3);
    std::string in = ReadFile(base + ".in");
    std::string payload = ReadFile(base + ".payload");
    std::string replies = ReadFile(base + ".replies");
    TelnetDecoder whole;
    whole.answer = true;
    EXPECT_EQ(Decode(whole, in), payload) << base;
    EXPECT_EQ(Replies(whole), replies) << base;
    TelnetDecoder split;
    split.answer = true;
    std::string got, answered;
    for (char c : in) {
      got += Decode(split, std::string(1, c));
      answered += Replies(split);
    }
    EXPECT_EQ(got, payload) << base << " byte by byte";
    EXPECT_EQ(answered, replies) << base << " byte by byte";
    ++cases;
  }
  EXPECT_GT(cases, 0) << "no golden files in " << dir;
}

}  // namespace
