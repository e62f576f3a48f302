/*
 * Checks, with no socket and no thread, the conversions between code page 437 and the caller's
 * character set, and the exchange that asks a terminal which set it uses. Encode, Decode and
 * RunProbe each push bytes through one fresh state object and gather what comes out in a string,
 * so a case can be a table row of bytes in and bytes out. The block forms are then held to one
 * expected string however the input or the room is cut. The probe takes its time as an argument,
 * in nanoseconds, so its deadlines are tested without waiting.
 */
#include "platform/host/line/line_charset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/line/cp437_glyphs.h"

namespace {

using host::Charset;

// The length is passed on because the bytes may include 00h, which would end a plain C string.
std::string Bytes(const std::uint8_t* p, int n) {
  return std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n));
}

// One encoder serves the whole string, so an escape sequence begun by one byte still shapes how
// the later ones are treated. The next call starts again in plain text.
std::string Encode(const std::string& in, bool ansi) {
  host::CharsetEncoder e;
  std::string out;
  for (char c : in) {
    std::uint8_t buf[host::kEncodeMax];
    out += Bytes(buf, host::EncodeForCaller(e, static_cast<std::uint8_t>(c), ansi, buf));
  }
  return out;
}

// Nothing is flushed at the end: a character left incomplete by the last byte gives no output
// here. Inputs must end on a complete character, or the test must call FlushCallerInput itself.
std::string Decode(const std::string& in) {
  host::CharsetDecoder d;
  std::string out;
  for (char c : in) {
    std::uint8_t buf[host::kDecodeMax];
    out += Bytes(buf, host::DecodeFromCaller(d, static_cast<std::uint8_t>(c), buf));
  }
  return out;
}

// A strict UTF-8 reader for checking the encoder's output: the code points, or an empty vector
// when the bytes are not well-formed UTF-8.
std::vector<char32_t> CodePoints(const std::string& s) {
  std::vector<char32_t> cps;
  for (std::size_t i = 0; i < s.size();) {
    auto b = static_cast<std::uint8_t>(s[i]);
    // Zero marks a byte that cannot start a character here: a stray continuation byte, or a
    // four-byte lead, which no code page 437 glyph needs.
    int len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : 0;
    if (len == 0 || i + len > s.size()) return {};
    char32_t u = len == 1 ? b : len == 2 ? (b & 0x1F) : (b & 0x0F);
    // Each continuation byte adds six bits. For E2 95 94 the value goes 2h, 95h, 2554h, the box
    // corner that C9h stands for.
    for (int k = 1; k < len; ++k) {
      auto c = static_cast<std::uint8_t>(s[i + k]);
      if ((c & 0xC0) != 0x80) return {};
      u = (u << 6) | (c & 0x3F);
    }
    // A form longer than the value needs is refused: C0 AF would give 2Fh, which fits in one byte.
    if ((len == 2 && u < 0x80) || (len == 3 && u < 0x800)) return {};
    cps.push_back(u);
    i += len;
  }
  return cps;
}

// ---- DOOR_CHARSET -----------------------------------------------------------------------------

TEST(LineCharsetTest, SettingValues) {
  struct Case {
    const char* value;
    bool ok;
    Charset charset;
  } cases[] = {
      {nullptr, true, Charset::kCp437},  {"", true, Charset::kCp437},
      {"cp437", true, Charset::kCp437},  {"CP437", true, Charset::kCp437},
      {"utf8", true, Charset::kUtf8},    {"UTF-8", true, Charset::kUtf8},
      {"Auto", true, Charset::kAuto},    {"utf", false, Charset::kCp437},
      {"utf8 ", false, Charset::kCp437}, {"latin1", false, Charset::kCp437},
      {"autox", false, Charset::kCp437},
  };
  // The value is compared only for accepted settings; what a refused one leaves in the variable is
  // not laid down here. The whole word has to match, whatever its case, so a trailing space or
  // letter is refused.
  for (const Case& c : cases) {
    Charset got = Charset::kCp437;
    EXPECT_EQ(host::ParseCharset(c.value, got), c.ok) << (c.value ? c.value : "(unset)");
    if (c.ok) {
      EXPECT_EQ(got, c.charset) << c.value;
    }
  }
  // Every name CharsetName gives must be one ParseCharset accepts, so the two have to be changed
  // together.
  for (Charset c : {Charset::kCp437, Charset::kUtf8, Charset::kAuto}) {
    Charset back = Charset::kCp437;
    ASSERT_TRUE(host::ParseCharset(host::CharsetName(c), back));
    EXPECT_EQ(back, c);
  }
}

// ---- Output -----------------------------------------------------------------------------------

TEST(LineCharsetTest, CommandBytesStayCommands) {
  struct Case {
    std::uint8_t byte;
    bool ansi;
    std::string sent;
  } cases[] = {
      {'\r', true, "\r"},
      {'\n', true, "\n"},
      {'\b', true, "\b"},
      {'\a', true, "\a"},
      {'\t', true, "\t"},
      {'\f', false, "\f"},
      {'\f', true, "\x1b[2J\x1b[H"},  // a VT-style terminal takes FF as a line feed
      {'\r', false, "\r"},
      {'\n', false, "\n"},
  };
  for (const Case& c : cases) {
    // The state must still be plain text afterwards, even when a form feed has become two escape
    // sequences: those are the encoder's own output, not a sequence the door has begun.
    host::CharsetEncoder e;
    std::uint8_t out[host::kEncodeMax];
    int n = host::EncodeForCaller(e, c.byte, c.ansi, out);
    EXPECT_EQ(Bytes(out, n), c.sent) << int(c.byte) << " ansi " << c.ansi;
    EXPECT_EQ(e.state, host::CharsetEncoder::State::kText);
  }
}

// Every byte that is not a command goes out as the glyph the local screen draws for it, as one
// well-formed UTF-8 character that is no control code, and never as FFh (which telnet would
// have to double).
TEST(LineCharsetTest, EveryCharacterByteIsItsGlyphInUtf8) {
  // ESC is left out along with the commands because it opens a sequence instead of standing for a
  // glyph. The length stops short of the literal's closing NUL; counting that in would skip byte
  // 00h, which does have a form to check.
  const std::string commands("\r\n\b\a\t\f\x1b", 7);
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    if (commands.find(static_cast<char>(b)) != std::string::npos) continue;
    std::string out = Encode(std::string(1, static_cast<char>(b)), true);
    std::vector<char32_t> cps = CodePoints(out);
    ASSERT_EQ(cps.size(), 1u) << "one well-formed character";
    EXPECT_EQ(cps[0], host::Cp437Unicode(static_cast<std::uint8_t>(b)));
    // Refuses the C0 codes, DEL and the C1 range 80h to 9Fh, which a terminal could obey instead
    // of drawing.
    EXPECT_TRUE(cps[0] >= 0x20 && cps[0] != 0x7F && !(cps[0] >= 0x80 && cps[0] < 0xA0));
    EXPECT_EQ(out.find('\xff'), std::string::npos);
    // The ANSI flag may change only the form feed, so both settings must agree on these bytes.
    EXPECT_EQ(out, Encode(std::string(1, static_cast<char>(b)), false));
  }
  // A few the eye knows: the notice's box, the block, the PC's glyphs for 00h, 01h and 7Fh.
  struct Known {
    std::uint8_t byte;
    const char* utf8;
  } known[] = {{0xC9, "\u2554"}, {0xCD, "\u2550"}, {0xBB, "\u2557"}, {0xFE, "\u25A0"},
               {0x00, " "},      {0x01, "\u263A"}, {0x7F, "\u2302"}, {'A', "A"},
               {0x82, "\u00E9"}, {0xFF, "\u00A0"}, {0x1A, "\u2192"}, {0x18, "\u2191"}};
  for (const Known& k : known)
    EXPECT_EQ(Encode(std::string(1, static_cast<char>(k.byte)), true), k.utf8) << int(k.byte);
}

TEST(LineCharsetTest, EscapeSequencesPassUntouched) {
  // Some literals are split after a hex escape because the escape takes in every hex digit that
  // follows: "\x1b7" would be read as one number. The trailing 01h in many rows shows that the
  // sequence has ended, since only then does it become a glyph.
  struct Case {
    const char* name;
    std::string in, out;
  } cases[] = {
      {"colour then box", "\x1b[0;1;33;40m\xC9", "\x1b[0;1;33;40m\u2554"},
      {"goto", "\x1b[22;1H\xCD", "\x1b[22;1H\u2550"},
      {"private mode", "\x1b[?25l\xFE", "\x1b[?25l\u25A0"},
      {"position request", "\x1b[6n\x01", "\x1b[6n\u263A"},
      {"two-byte sequence",
       "\x1b"
       "7\x01",
       "\x1b"
       "7\u263A"},
      {"charset designation", "\x1b(B\x01", "\x1b(B\u263A"},
      {"ESC ESC starts over", "\x1b\x1b[1m\x01", "\x1b\x1b[1m\u263A"},
      {"ESC inside CSI starts over", "\x1b[1\x1b[2J\x01", "\x1b[1\x1b[2J\u263A"},
      // C0 codes inside a sequence are carried out by the terminal and the sequence goes on.
      {"C0 inside CSI", std::string("\x1b[1\x01\x0c;2H\x01", 9),
       std::string("\x1b[1\x01\x0c;2H", 8) + "\u263A"},
      {"DEL inside CSI", "\x1b[1\x7fm\x7f", "\x1b[1\x7fm\u2302"},
      // CAN cancels, and an 8-bit byte cannot belong to a 7-bit sequence.
      {"CAN cancels", "\x1b[1\x18\x01", "\x1b[1\x18\u263A"},
      {"8-bit byte ends it", "\x1b[1\xC9m", "\x1b[1\u2554m"},
      {"FF inside a sequence is its byte",
       "\x1b[\x0c"
       "1m",
       "\x1b[\x0c"
       "1m"},
  };
  for (const Case& c : cases) EXPECT_EQ(Encode(c.in, true), c.out) << c.name;
}

// The block form gives the same bytes whatever the room, and never writes past it.
TEST(LineCharsetTest, BlocksMatchBytesAndKeepToTheirRoom) {
  std::string in;
  // 37 is odd, so any 256 steps in a row give each byte value once. The 600 steps therefore bring
  // in ESC, form feed and the high bytes, with sequences opened and broken off in odd places.
  for (int i = 0; i < 600; ++i) in += static_cast<char>((i * 37) & 0xFF);
  in += "\x1b[0;1;33;40m\f\xC9\xCD\xBB";
  const std::string whole = Encode(in, true);
  // The longest form tested here is the form feed's clear and home, 7 bytes, so even the smallest
  // room can always take one more character and the loop moves on.
  for (int room : {8, 9, 13, 64, 4096}) {
    SCOPED_TRACE(room);
    host::CharsetEncoder e;
    std::string got;
    // The 16 bytes past the room keep their AAh pattern unless the encoder overruns, and they are
    // looked at after every call.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(room) + 16, 0xAA);
    std::size_t at = 0;
    // The encoder outlives the calls, so a sequence cut by a full room is carried on in the next
    // block. The check that some input was used also keeps this loop from running for ever.
    while (at < in.size()) {
      int used = 0;
      int n = host::EncodeBlockForCaller(e, reinterpret_cast<const std::uint8_t*>(in.data()) + at,
                                         static_cast<int>(in.size() - at), true, out.data(), room,
                                         used);
      ASSERT_LE(n, room);
      ASSERT_GT(used, 0);
      for (std::size_t k = static_cast<std::size_t>(room); k < out.size(); ++k)
        ASSERT_EQ(out[k], 0xAA) << "wrote past the room";
      got += Bytes(out.data(), n);
      at += static_cast<std::size_t>(used);
    }
    EXPECT_EQ(got, whole);
  }
  // A room too small for the next character takes nothing and leaves the state alone.
  host::CharsetEncoder e;
  std::uint8_t out[4];
  // Starts at a wrong value on purpose: the call has to store 0 itself when the 7 bytes of clear
  // and home do not fit in 4.
  int used = 7;
  const std::uint8_t ff = '\f';
  EXPECT_EQ(host::EncodeBlockForCaller(e, &ff, 1, true, out, 4, used), 0);
  EXPECT_EQ(used, 0);
}

// ---- Input ------------------------------------------------------------------------------------

TEST(LineCharsetTest, Utf8FromTheCaller) {
  // The number of question marks is part of the rule. A valid beginning that is cut short gives
  // one for all its bytes, so E2 95 before x gives "?x"; bytes that can never belong together give
  // one each, so ED A0 80 gives three. The byte that tears a character is then read afresh and not
  // lost.
  struct Case {
    const char* name;
    std::string in, out;
  } cases[] = {
      {"ASCII and controls", std::string("Hi\r\x1b[A\0\x7f", 8),
       std::string("Hi\r\x1b[A\0\x7f", 8)},
      {"letters of the code page", "\u00e9\u00c7\u00fc\u00df", "\x82\x80\x81\xE1"},
      {"box drawing and block", "\u2554\u2550\u25A0", "\xC9\xCD\xFE"},
      {"no-break space", "\u00a0", "\xFF"},
      {"no glyph in the code page", "\u20ac\U0001F600", "??"},
      {"glyphs of control cells are not typed as controls", "\u263A\u266A", "??"},
      {"overlong two bytes", "\xC0\xAF\xC1\xBF", "????"},
      {"overlong three bytes", "\xE0\x80\xAF", "???"},
      {"overlong four bytes", "\xF0\x80\x80\xAF", "????"},
      {"surrogate", "\xED\xA0\x80", "???"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", "????"},
      {"bytes never in UTF-8", "\xF5\xF8\xFE\xFF", "????"},
      {"stray continuation",
       "\x80\xBF"
       "a",
       "??a"},
      {"torn by ASCII",
       "\xC3"
       "A\xE2\x95"
       "x",
       "?A?x"},
      {"torn by a new character", "\xC3\xC3\xA9", "?\x82"},
      {"torn four-byte",
       "\xF0\x9F\x98"
       "\r",
       "?\r"},
      {"torn by ESC", "\xE2\x1b[B", "?\x1b[B"},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.in), c.out) << c.name;
}

// Each code page 437 glyph of 80h..FFh typed in UTF-8 comes back as its byte.
TEST(LineCharsetTest, TheUpperHalfComesBackAsTyped) {
  // Starts at 80h because the glyphs of the control cells do not come back as their bytes: a typed
  // U+263A must give '?', never the control 01h.
  for (int b = 0x80; b < 256; ++b) {
    std::string glyph = Encode(std::string(1, static_cast<char>(b)), false);
    EXPECT_EQ(Decode(glyph), std::string(1, static_cast<char>(b))) << b;
  }
}

// However the caller's bytes are cut into reads, the result is the same, never more than one
// byte beyond the block, and a character left incomplete holds back nothing else.
TEST(LineCharsetTest, BlocksTornSequencesAndBoundedState) {
  std::string in =
      "a\u2554\xC3\xE2\x95\u00e9\xF0\x9F\x98\x80\xED\xA0\x80"
      "b\xC3";
  // With a step of 1 every character is cut at every place. With 5, one read can hold a torn
  // character, a whole one and the start of another.
  for (int step : {1, 2, 3, 5}) {
    host::CharsetDecoder d;
    std::string got;
    for (std::size_t at = 0; at < in.size(); at += static_cast<std::size_t>(step)) {
      int n = static_cast<int>(std::min<std::size_t>(step, in.size() - at));
      std::uint8_t out[8];
      int made = host::DecodeBlockFromCaller(
          d, reinterpret_cast<const std::uint8_t*>(in.data()) + at, n, out);
      // The extra byte is for a beginning held from an earlier read: if C3 is held and the next
      // read is only "A", that one byte gives "?A". The buffer of 8 covers the largest step, 5 +
      // 1.
      ASSERT_LE(made, n + 1);
      got += Bytes(out, made);
    }
    // The last C3 is still held when the input ends, and only the flush turns it into the final
    // '?'. A second flush must find nothing, or the caller would seem to type the character twice.
    std::uint8_t last[1];
    got += Bytes(last, host::FlushCallerInput(d, last));
    EXPECT_EQ(got, "a\xC9??\x82????b?") << step;
    EXPECT_EQ(host::FlushCallerInput(d, last), 0);
  }
  // A flood of continuation bytes or of lead bytes: each gives its '?' at once.
  host::CharsetDecoder d;
  // The bytes alternate E2, 80, E2, 80: each 80 continues the character before it and the next E2
  // tears it, giving one '?' for the pair. The bound on need shows that the decoder never waits
  // for more than a character can hold.
  for (int i = 0; i < 100000; ++i) {
    std::uint8_t out[host::kDecodeMax];
    int n = host::DecodeFromCaller(d, i % 2 ? 0x80 : 0xE2, out);
    ASSERT_LE(n, 1);
    ASSERT_LE(d.need, 3);
  }
}

// ---- DOOR_CHARSET=auto ------------------------------------------------------------------------

TEST(LineCharsetTest, ProbeBytes) {
  // A carriage return, U+FEFF in its three UTF-8 bytes, then a request for the cursor position. A
  // terminal that reads UTF-8 ends in column 1 or 2, while one that draws each byte ends in column
  // 4.
  EXPECT_EQ(Bytes(host::kCharsetProbe, host::kCharsetProbeSize), "\r\xEF\xBB\xBF\x1b[6n");
  // Blanks the three cells a byte terminal may have drawn and returns to the first column.
  EXPECT_EQ(Bytes(host::kCharsetProbeErase, host::kCharsetProbeEraseSize), "\r   \r");
}

// Nanoseconds in a millisecond, the unit of the probe's clock.
constexpr std::int64_t kMs = 1'000'000;

// One moment of a scripted exchange, counted from the start of the probe. All bytes of a step
// arrive at the same time.
struct ProbeStep {
  std::int64_t atMs;
  std::string bytes;  // empty: a tick
};

struct ProbeRun {
  std::string input;  // handed back as the caller's keys
  Charset charset;
  bool active;
};

// The probe starts at 1000 ms rather than 0, so a deadline not counted from its start would show
// up. Feeding bytes does not tick the clock here: a script that wants a deadline noticed needs an
// empty step at that time.
ProbeRun RunProbe(const std::vector<ProbeStep>& steps) {
  host::CharsetProbe p;
  host::StartCharsetProbe(p, 1000 * kMs);
  ProbeRun run;
  for (const ProbeStep& s : steps) {
    std::int64_t now = (1000 + s.atMs) * kMs;
    std::uint8_t out[host::kProbeOutMax];
    if (s.bytes.empty()) run.input += Bytes(out, host::CharsetProbeTick(p, now, out));
    for (char c : s.bytes)
      run.input += Bytes(out, host::CharsetProbeFeed(p, static_cast<std::uint8_t>(c), now, out));
  }
  run.charset = host::CharsetProbeResult(p);
  run.active = host::CharsetProbeActive(p);
  return run;
}

TEST(LineCharsetTest, ProbeAnswers) {
  // The input column matters as much as the charset: a report must vanish, while keys and
  // sequences that only resemble one come back whole and in order. A column 1 report at 40 ms
  // chooses UTF-8; after the tick at 500 ms the same report leaves code page 437 in place but is
  // still swallowed and ends the probe. Without a report the probe stays active until its late
  // window closes.
  struct Case {
    const char* name;
    std::vector<ProbeStep> steps;
    std::string input;
    Charset charset;
    bool active;
  } cases[] = {
      {"column 1: UTF-8", {{40, "\x1b[24;1R"}}, "", Charset::kUtf8, false},
      {"column 2: UTF-8", {{40, "\x1b[24;2R"}}, "", Charset::kUtf8, false},
      {"column 3: bytes", {{40, "\x1b[24;3R"}}, "", Charset::kCp437, false},
      {"column 4: bytes", {{40, "\x1b[1;4R"}}, "", Charset::kCp437, false},
      {"report in pieces", {{10, "\x1b["}, {20, "5;"}, {30, "1R"}}, "", Charset::kUtf8, false},
      {"no answer yet", {{499, ""}}, "", Charset::kCp437, true},
      {"keys before the answer",
       {{10, "ab\r"}, {30, "\x1b[3;1R"}, {40, "c"}},
       "ab\rc",
       Charset::kUtf8,
       false},
      {"arrow key before the answer", {{10, "\x1b[A\x1b[3;1R"}}, "\x1b[A", Charset::kUtf8, false},
      {"ESC right before the answer", {{10, "\x1b\x1b[3;1R"}}, "\x1b", Charset::kUtf8, false},
      {"Ctrl+arrow is no report",
       {{10, "\x1b[1;5A"}, {20, "\x1b[9;1R"}},
       "\x1b[1;5A",
       Charset::kUtf8,
       false},
      {"numbers too long",
       {{10, "\x1b[123456;1R"}, {600, ""}},
       "\x1b[123456;1R",
       Charset::kCp437,
       true},
      {"no column", {{10, "\x1b[24R"}, {600, ""}}, "\x1b[24R", Charset::kCp437, true},
      // No answer in time: code page 437; a late report is still swallowed, not typed.
      {"late answer swallowed",
       {{500, ""}, {900, "\x1b[24;1R"}, {950, "x"}},
       "x",
       Charset::kCp437,
       false},
      {"late answer in pieces",
       {{500, ""}, {900, "\x1b[24"}, {950, ";1R"}},
       "",
       Charset::kCp437,
       false},
      // A lone Esc key is held only until the wait ends, or briefly once late.
      {"lone Esc in the wait", {{10, "\x1b"}, {499, ""}, {500, ""}}, "\x1b", Charset::kCp437, true},
      {"lone Esc when late",
       {{600, ""}, {700, "\x1b"}, {799, ""}, {800, ""}},
       "\x1b",
       Charset::kCp437,
       true},
      {"late window ends",
       {{600, ""}, {4990, "\x1b["}, {5000, ""}, {5001, "y"}},
       "\x1b[y",
       Charset::kCp437,
       false},
  };
  for (const Case& c : cases) {
    ProbeRun run = RunProbe(c.steps);
    EXPECT_EQ(run.input, c.input) << c.name;
    EXPECT_EQ(run.charset, c.charset) << c.name;
    EXPECT_EQ(run.active, c.active) << c.name;
  }
}

TEST(LineCharsetTest, ProbeNextTick) {
  // Started at time 0, so the constants can be compared directly as deadlines. The line thread
  // sleeps by this next tick, and a wrong one would hold back a lone Esc or wake the thread for
  // nothing.
  host::CharsetProbe p;
  host::StartCharsetProbe(p, 0);
  EXPECT_EQ(host::CharsetProbeNextTickNs(p), host::kProbeAnswerNs);
  std::uint8_t out[host::kProbeOutMax];
  // A tick exactly on the deadline already counts: the wait ends and the next deadline is the end
  // of the late window.
  EXPECT_EQ(host::CharsetProbeTick(p, host::kProbeAnswerNs, out), 0);
  EXPECT_EQ(host::CharsetProbeNextTickNs(p), host::kProbeLateNs);
  // The ESC may begin a late report, so it is held and nothing is returned. The nearer deadline,
  // 600 ms plus the gap, takes over until the tick there hands the ESC back as a key.
  EXPECT_EQ(host::CharsetProbeFeed(p, 0x1b, 600 * kMs, out), 0);
  EXPECT_EQ(host::CharsetProbeNextTickNs(p), 600 * kMs + host::kProbeGapNs);
  EXPECT_EQ(host::CharsetProbeTick(p, 600 * kMs + host::kProbeGapNs, out), 1);
  EXPECT_EQ(host::CharsetProbeTick(p, host::kProbeLateNs, out), 0);
  EXPECT_FALSE(host::CharsetProbeActive(p));
  // Once the probe is over there is no deadline left, and bytes pass straight through.
  EXPECT_EQ(host::CharsetProbeNextTickNs(p), INT64_MAX);
  EXPECT_EQ(host::CharsetProbeFeed(p, 'z', host::kProbeLateNs, out), 1);
  EXPECT_EQ(out[0], 'z');
}

}  // namespace
