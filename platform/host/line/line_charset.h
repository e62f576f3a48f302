// The caller's character set. The door writes code page 437; a caller on a UTF-8 terminal whose
// host does not convert gets each character byte as its code page 437 glyph in UTF-8, and what
// it types in UTF-8 comes in as the code page 437 byte. Pure, with small fixed state and no
// allocation: the line thread runs the door's bytes through the encoder before telnet doubles
// FFh, and the caller's bytes through the decoder after telnet is stripped.
#pragma once

#include <cstdint>

#include "platform/host/line/line_layer.h"

namespace quenlow::host {

enum class Charset : std::uint8_t { kCp437, kUtf8, kAuto };

// A DOOR_CHARSET value: unset or empty is cp437; "cp437", "utf8" (or "utf-8") and "auto" in any
// case. False for anything else.
bool ParseCharset(const char* value, Charset& out);
// "cp437", "utf8" or "auto".
const char* CharsetName(Charset charset);

// ---- The door's bytes to a UTF-8 caller -------------------------------------------------------

// Follows escape sequences, so that every byte of one passes untouched.
struct CharsetEncoder {
  enum class State : std::uint8_t { kText, kEsc, kCsi, kIntermediate };
  State state = State::kText;
};

// The most bytes one byte of the door's can become (FF as ESC[2J ESC[H).
constexpr int kEncodeMax = 8;

// One byte the door sends, as the caller gets it: CR, LF, BS, BEL, TAB, ESC and every byte of an
// escape sequence unchanged; FF as ESC[2J ESC[H when the caller takes ANSI (a VT-style terminal
// takes FF as a line feed), else FF; every other byte its glyph. Returns the bytes written.
int EncodeForCaller(CharsetEncoder& e, std::uint8_t byte, bool ansi, std::uint8_t out[kEncodeMax]);

// The same over a block: encodes from in while the next byte's encoding fits into the room left
// in out; used is set to the bytes of in taken. Returns the bytes written.
int EncodeBlockForCaller(CharsetEncoder& e, const std::uint8_t* in, int n, bool ansi,
                         std::uint8_t* out, int room, int& used);

// ---- A UTF-8 caller's bytes to the door ------------------------------------------------------

// A character begun and not yet complete: what it has so far and the range its next byte must
// be in (which refuses overlong forms, surrogates and values past U+10FFFF).
struct CharsetDecoder {
  char32_t code = 0;
  std::uint8_t need = 0;  // continuation bytes still to come
  std::uint8_t lower = 0x80, upper = 0xBF;
};

// The most bytes one byte from the caller can give: '?' for a character it broke off, and itself.
constexpr int kDecodeMax = 2;

// One byte from the caller: ASCII as it is; a complete character as its code page 437 byte, '?'
// where the code page has no such glyph; an invalid byte, or a character broken off by the next
// byte, as one '?' each. Returns the bytes written (0 while a character is incomplete).
int DecodeFromCaller(CharsetDecoder& d, std::uint8_t byte, std::uint8_t out[kDecodeMax]);

// The same over a block; out has room for n + 1 bytes (the one extra for a character broken off
// that began in an earlier block).
int DecodeBlockFromCaller(CharsetDecoder& d, const std::uint8_t* in, int n, std::uint8_t* out);

// A character left incomplete by a caller who stopped sending: '?' for it, and the decoder starts
// afresh. Returns 1 when there was one, else 0.
int FlushCallerInput(CharsetDecoder& d, std::uint8_t out[1]);

// ---- DOOR_CHARSET=auto: asking the terminal --------------------------------------------------

// Sent once when the line opens, before anything else: CR (the answer's column is then measured
// from column 1, wherever the host left the cursor), a UTF-8 zero-width no-break space, and the
// cursor position request. A UTF-8 terminal shows nothing and answers column 1 (column 2 from
// one that gives the character a cell); a byte terminal shows three characters and answers 4.
constexpr int kCharsetProbeSize = 8;
extern const std::uint8_t kCharsetProbe[kCharsetProbeSize];
// After a byte terminal's answer: blanks over the three characters it showed, cursor back.
constexpr int kCharsetProbeEraseSize = 5;
extern const std::uint8_t kCharsetProbeErase[kCharsetProbeEraseSize];

// No answer within this time after the request means code page 437.
constexpr std::int64_t kProbeAnswerNs = 500'000'000;
// A cursor report still arriving up to this time after the request is swallowed, though it no
// longer changes the choice; otherwise a slow link's answer would reach the door as keys.
constexpr std::int64_t kProbeLateNs = 5'000'000'000;
// While late, a started report that goes this long without its next byte is given up as keys.
constexpr std::int64_t kProbeGapNs = 100'000'000;

// The answer parser. Bytes the caller types around the answer are handed back as input (held
// only while they may be the start of a report); the report itself is swallowed.
struct CharsetProbe {
  enum class Phase : std::uint8_t { kWaiting, kLate, kDone };
  Phase phase = Phase::kWaiting;
  bool answered = false;    // a report came in time
  bool utf8 = false;        // its column said UTF-8
  std::int64_t sentNs = 0;  // when the request was sent
  std::int64_t lastNs = 0;  // when the last held byte came
  // The report being read: ESC [ row ; column R, each number at most five digits.
  static constexpr int kHeldMax = 14;
  std::uint8_t held[kHeldMax] = {};
  std::uint8_t heldCount = 0;
  std::uint8_t field = 0;  // 0: before '[', 1: row digits, 2: column digits
  std::uint8_t digits = 0;
  std::uint32_t column = 0;
};

// The most bytes one call hands back as input.
constexpr int kProbeOutMax = CharsetProbe::kHeldMax + 1;

// Starts a probe whose request was sent at sentNs.
void StartCharsetProbe(CharsetProbe& p, std::int64_t sentNs);
// One byte from the caller at nowNs; returns the bytes that are input after all.
int CharsetProbeFeed(CharsetProbe& p, std::uint8_t byte, std::int64_t nowNs,
                     std::uint8_t out[kProbeOutMax]);
// Time passes without a byte: ends the wait at its deadline, gives up a stalled report. Returns
// the bytes that are input after all.
int CharsetProbeTick(CharsetProbe& p, std::int64_t nowNs, std::uint8_t out[kProbeOutMax]);
// The choice so far: UTF-8 only when a report in time said so.
Charset CharsetProbeResult(const CharsetProbe& p);
// True while the line must still feed the caller's bytes through the probe.
bool CharsetProbeActive(const CharsetProbe& p);
// The time at which the line should call CharsetProbeTick next (when no byte comes first).
std::int64_t CharsetProbeNextTickNs(const CharsetProbe& p);

}  // namespace quenlow::host
namespace host = quenlow::host;
