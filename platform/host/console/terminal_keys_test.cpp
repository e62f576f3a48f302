#include "platform/host/console/terminal_keys.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using host::DecodeKeyByte;
using host::DecodeKeyTimeout;
using host::KeyDecoder;
using host::PcKeys;

constexpr std::int64_t kMs = 1'000'000;

// The PC key bytes for terminal bytes typed at once, then (with pause) the Esc timeout.
std::string Decode(const std::string& in, bool pause = true) {
  KeyDecoder d;
  std::string keys;
  std::int64_t now = 1000 * kMs;
  for (char c : in) {
    PcKeys k;
    DecodeKeyByte(d, static_cast<std::uint8_t>(c), now, k);
    keys.append(reinterpret_cast<const char*>(k.bytes), static_cast<std::size_t>(k.size));
  }
  if (pause) {
    PcKeys k;
    DecodeKeyTimeout(d, now + host::kEscTimeoutNs, k);
    keys.append(reinterpret_cast<const char*>(k.bytes), static_cast<std::size_t>(k.size));
  }
  return keys;
}

std::string Ext(int scan) {
  return std::string(1, '\0') + static_cast<char>(scan);
}

TEST(TerminalKeysTest, SequencesOfEachTerminal) {
  struct Case {
    const char* in;
    std::string keys;
  } cases[] = {
      // xterm and VT220
      {"\x1bOP", Ext(0x3B)},
      {"\x1bOQ", Ext(0x3C)},
      {"\x1bOR", Ext(0x3D)},
      {"\x1bOS", Ext(0x3E)},
      {"\x1b[15~", Ext(0x3F)},
      {"\x1b[17~", Ext(0x40)},
      {"\x1b[18~", Ext(0x41)},
      {"\x1b[19~", Ext(0x42)},
      {"\x1b[20~", Ext(0x43)},
      {"\x1b[21~", Ext(0x44)},
      {"\x1b[23~", Ext(0x85)},
      {"\x1b[24~", Ext(0x86)},
      {"\x1b[A", Ext(0x48)},
      {"\x1b[B", Ext(0x50)},
      {"\x1b[C", Ext(0x4D)},
      {"\x1b[D", Ext(0x4B)},
      {"\x1bOA", Ext(0x48)},
      {"\x1bOD", Ext(0x4B)},
      {"\x1b[H", Ext(0x47)},
      {"\x1b[F", Ext(0x4F)},
      {"\x1bOH", Ext(0x47)},
      {"\x1bOF", Ext(0x4F)},
      {"\x1b[1~", Ext(0x47)},
      {"\x1b[4~", Ext(0x4F)},
      {"\x1b[2~", Ext(0x52)},
      {"\x1b[3~", Ext(0x53)},
      {"\x1b[5~", Ext(0x49)},
      {"\x1b[6~", Ext(0x51)},
      {"\x1b[1;5A", Ext(0x48)},
      {"\x1b[1;2P", Ext(0x3B)},
      {"\x1b[3;5~", Ext(0x53)},
      {"\x1b[Z", Ext(0x0F)},
      {"\x1bOM", "\r"},
      // rxvt
      {"\x1b[11~", Ext(0x3B)},
      {"\x1b[12~", Ext(0x3C)},
      {"\x1b[13~", Ext(0x3D)},
      {"\x1b[14~", Ext(0x3E)},
      {"\x1b[7~", Ext(0x47)},
      {"\x1b[8~", Ext(0x4F)},
      // the Linux console
      {"\x1b[[A", Ext(0x3B)},
      {"\x1b[[B", Ext(0x3C)},
      {"\x1b[[C", Ext(0x3D)},
      {"\x1b[[D", Ext(0x3E)},
      {"\x1b[[E", Ext(0x3F)},
      // unknown sequences are swallowed whole
      {"\x1b[99~", ""},
      {"\x1b[200~x", "x"},
      {"\x1b[?1;2c", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.in), c.keys) << (c.in + 1);
}

TEST(TerminalKeysTest, OrdinaryKeys) {
  struct Case {
    std::string in;
    std::string keys;
  } cases[] = {
      {"a", "a"},
      {"Hello 1!", "Hello 1!"},
      {"\r", "\r"},
      {"\x7f", "\b"},
      {"\b", "\b"},
      {"\t", "\t"},
      {"\x03", "\x03"},
      {"\n", "\n"},
      {std::string(1, '\0'), Ext(0x03)},
      {"\xc3\xa9", "\x82"},  // é
      {"\xc3\x84x",
       "\x8e"
       "x"},                       // Ä
      {"\xc3\xb1", "\xa4"},        // ñ
      {"\xe2\x82\xac", ""},        // € is not in the code page
      {"\xf0\x9f\x98\x80z", "z"},  // nor is an emoji
      {"\xc3z", "z"},              // a broken character is dropped
      {"\x80\xbfz", "z"},          // stray continuation bytes too
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.in), c.keys) << c.in;
}

TEST(TerminalKeysTest, EscAltAndTheTimeout) {
  struct Case {
    const char* in;
    std::string keys;
  } cases[] = {
      {"\x1b", "\x1b"},
      {"\x1b\x1b", "\x1b\x1b"},
      {"\x1b\x1b[A", "\x1b" + Ext(0x48)},
      {"\x1b"
       "d",
       Ext(0x20)},  // Alt+D
      {"\x1b"
       "D",
       Ext(0x20)},
      {"\x1b"
       "a",
       Ext(0x1E)},
      {"\x1b"
       "z",
       Ext(0x2C)},
      {"\x1b"
       "q",
       Ext(0x10)},
      {"\x1b"
       "m",
       Ext(0x32)},
      {"\x1b"
       "1",
       Ext(0x78)},
      {"\x1b"
       "0",
       Ext(0x81)},
      {"\x1b"
       "O",
       Ext(0x18)},  // ESC O and nothing after it is Alt+O
      {"\x1b[", "\x1b["},
      {"\x1b\r", "\x1b\r"},  // Esc then Enter
      {"\x1b!", "\x1b!"},
      {"\x1b[1\r", "\r"},  // a control byte ends a broken sequence and counts
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.in), c.keys) << (c.in + 1);

  // Without the pause the lone ESC is still waiting.
  KeyDecoder d;
  PcKeys k;
  DecodeKeyByte(d, 0x1B, 0, k);
  EXPECT_EQ(k.size, 0);
  EXPECT_TRUE(host::KeyDecoderPending(d));
  DecodeKeyTimeout(d, host::kEscTimeoutNs - 1, k);
  EXPECT_EQ(k.size, 0);
  // A byte after the timeout: the ESC was the Esc key, the byte its own key.
  DecodeKeyByte(d, 'd', host::kEscTimeoutNs, k);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(k.bytes), k.size),
            "\x1b"
            "d");
  EXPECT_FALSE(host::KeyDecoderPending(d));
}

TEST(TerminalKeysTest, SplitReadsAndEndlessSequences) {
  // A sequence arriving in pieces within the timeout is one key.
  KeyDecoder d;
  std::string keys;
  const char* seq = "\x1b[21~";
  for (int i = 0; seq[i]; ++i) {
    PcKeys k;
    DecodeKeyByte(d, static_cast<std::uint8_t>(seq[i]), i * 5 * kMs, k);
    keys.append(reinterpret_cast<const char*>(k.bytes), static_cast<std::size_t>(k.size));
  }
  EXPECT_EQ(keys, Ext(0x44));
  // Parameters without end are dropped, and typing goes on.
  std::string endless = "\x1b[" + std::string(500, '1') + "~ok";
  std::string got = Decode(endless);
  EXPECT_EQ(got.substr(got.size() - 2), "ok");
  for (char c : got) EXPECT_NE(c, '\x1b');
}

}  // namespace

namespace {

// How long a wait for keys may block: until the lone Esc's timeout, and no limit otherwise.
TEST(TerminalKeysTest, TheTimeoutIsAWaitsDeadline) {
  host::KeyDecoder d;
  host::PcKeys k;
  EXPECT_EQ(host::KeyDecoderDueInNs(d, 5'000'000'000), -1);
  host::DecodeKeyByte(d, 0x1B, 1'000'000'000, k);
  EXPECT_EQ(host::KeyDecoderDueInNs(d, 1'000'000'000), host::kEscTimeoutNs);
  EXPECT_EQ(host::KeyDecoderDueInNs(d, 1'010'000'000), host::kEscTimeoutNs - 10'000'000);
  EXPECT_EQ(host::KeyDecoderDueInNs(d, 1'100'000'000), 0);  // overdue: decide now
  host::DecodeKeyTimeout(d, 1'100'000'000, k);
  EXPECT_EQ(host::KeyDecoderDueInNs(d, 1'100'000'000), -1);
  EXPECT_EQ(k.size, 1);  // the Esc key
}

}  // namespace
