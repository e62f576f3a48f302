#include "platform/host/line/line_charset.h"

#include <cstring>

#include "platform/host/line/cp437_glyphs.h"

namespace quenlow::host {

const std::uint8_t kCharsetProbe[kCharsetProbeSize] = {'\r', 0xEF, 0xBB, 0xBF, 0x1B, '[', '6', 'n'};
const std::uint8_t kCharsetProbeErase[kCharsetProbeEraseSize] = {'\r', ' ', ' ', ' ', '\r'};

namespace {

constexpr std::uint8_t kEsc = 0x1B, kCan = 0x18, kSub = 0x1A, kDel = 0x7F;
constexpr std::uint8_t kClearAndHome[] = {0x1B, '[', '2', 'J', 0x1B, '[', 'H'};

bool SameIgnoringCase(const char* a, const char* b) {
  for (; *a != 0 && *b != 0; ++a, ++b) {
    char x = *a >= 'A' && *a <= 'Z' ? static_cast<char>(*a - 'A' + 'a') : *a;
    if (x != *b) return false;
  }
  return *a == 0 && *b == 0;
}

// Where an escape sequence stands after a 7-bit byte inside it. C0 controls inside a sequence
// are carried out by the terminal without ending it; ESC starts a new one; CAN and SUB cancel.
CharsetEncoder::State NextInSequence(CharsetEncoder::State state, std::uint8_t b) {
  using S = CharsetEncoder::State;
  if (b == kEsc) return S::kEsc;
  if (b == kCan || b == kSub) return S::kText;
  if (b < 0x20 || b == kDel) return state;
  switch (state) {
    case S::kEsc:
      if (b == '[') return S::kCsi;
      return b <= 0x2F ? S::kIntermediate : S::kText;
    case S::kCsi:  // parameters and intermediates 20h..3Fh, then the final byte
      return b <= 0x3F ? S::kCsi : S::kText;
    case S::kIntermediate:
      return b <= 0x2F ? S::kIntermediate : S::kText;
    case S::kText:
      break;
  }
  return S::kText;
}

// The local screen's glyphs, laid out for the output path: four bytes copied at once, the size
// after them; size 0 marks the command bytes, which the slow path handles.
struct WireGlyph {
  std::uint8_t bytes[4];
  std::uint8_t size;
};
struct WireGlyphs {
  WireGlyph g[256];
};

bool IsCommand(std::uint8_t b) {
  return b == kEsc || b == '\r' || b == '\n' || b == '\b' || b == '\a' || b == '\t' || b == '\f';
}

WireGlyphs MakeWireGlyphs() {
  WireGlyphs t{};
  for (int i = 0; i < 256; ++i) {
    const Glyph& g = Cp437Glyph(static_cast<std::uint8_t>(i));
    for (int k = 0; k < g.size; ++k) t.g[i].bytes[k] = static_cast<std::uint8_t>(g.bytes[k]);
    t.g[i].size = IsCommand(static_cast<std::uint8_t>(i)) ? 0 : g.size;
  }
  return t;
}

// Built once at start-up from the constant table behind Cp437Glyph.
const WireGlyphs kWire = MakeWireGlyphs();

int PutGlyph(std::uint8_t byte, std::uint8_t* out) {
  const Glyph& g = Cp437Glyph(byte);
  for (int i = 0; i < g.size; ++i) out[i] = static_cast<std::uint8_t>(g.bytes[i]);
  return g.size;
}

}  // namespace

bool ParseCharset(const char* value, Charset& out) {
  if (value == nullptr || *value == 0 || SameIgnoringCase(value, "cp437")) {
    out = Charset::kCp437;
  } else if (SameIgnoringCase(value, "utf8") || SameIgnoringCase(value, "utf-8")) {
    out = Charset::kUtf8;
  } else if (SameIgnoringCase(value, "auto")) {
    out = Charset::kAuto;
  } else {
    return false;
  }
  return true;
}

const char* CharsetName(Charset charset) {
  switch (charset) {
    case Charset::kUtf8:
      return "utf8";
    case Charset::kAuto:
      return "auto";
    case Charset::kCp437:
      break;
  }
  return "cp437";
}

int EncodeForCaller(CharsetEncoder& e, std::uint8_t byte, bool ansi, std::uint8_t out[kEncodeMax]) {
  if (e.state != CharsetEncoder::State::kText) {
    if (byte < 0x80) {
      e.state = NextInSequence(e.state, byte);
      out[0] = byte;
      return 1;
    }
    e.state = CharsetEncoder::State::kText;  // no 7-bit sequence goes on past an 8-bit byte
    return PutGlyph(byte, out);
  }
  switch (byte) {
    case kEsc:
      e.state = CharsetEncoder::State::kEsc;
      [[fallthrough]];
    case '\r':
    case '\n':
    case '\b':
    case '\a':
    case '\t':
      out[0] = byte;
      return 1;
    case '\f':
      if (!ansi) {
        out[0] = byte;
        return 1;
      }
      std::memcpy(out, kClearAndHome, sizeof kClearAndHome);
      return static_cast<int>(sizeof kClearAndHome);
    default:
      return PutGlyph(byte, out);
  }
}

int EncodeBlockForCaller(CharsetEncoder& e, const std::uint8_t* in, int n, bool ansi,
                         std::uint8_t* out, int room, int& used) {
  int written = 0;
  int i = 0;
  for (; i < n; ++i) {
    if (room - written >= kEncodeMax) {
      const WireGlyph& g = kWire.g[in[i]];
      if (e.state == CharsetEncoder::State::kText && g.size != 0) {  // a character: most bytes
        std::memcpy(out + written, g.bytes, sizeof g.bytes);
        written += g.size;
      } else {
        written += EncodeForCaller(e, in[i], ansi, out + written);
      }
      continue;
    }
    // Near the end of the room: encode aside and keep the byte for the next block if it does
    // not fit, the encoder's state as it was before it.
    CharsetEncoder before = e;
    std::uint8_t aside[kEncodeMax];
    int k = EncodeForCaller(e, in[i], ansi, aside);
    if (k > room - written) {
      e = before;
      break;
    }
    std::memcpy(out + written, aside, static_cast<std::size_t>(k));
    written += k;
  }
  used = i;
  return written;
}

int DecodeFromCaller(CharsetDecoder& d, std::uint8_t byte, std::uint8_t out[kDecodeMax]) {
  int made = 0;
  if (d.need > 0) {
    if (byte >= d.lower && byte <= d.upper) {
      d.code = (d.code << 6) | (byte & 0x3F);
      d.lower = 0x80;
      d.upper = 0xBF;
      if (--d.need > 0) return 0;
      int c = Cp437FromUnicode(d.code);
      out[0] = c < 0 ? '?' : static_cast<std::uint8_t>(c);
      return 1;
    }
    // Broken off: a '?' for what came of it, and this byte starts afresh.
    d = CharsetDecoder{};
    out[made++] = '?';
  }
  if (byte < 0x80) {
    out[made++] = byte;
  } else if (byte >= 0xC2 && byte <= 0xDF) {
    d.need = 1;
    d.code = byte & 0x1F;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    d.need = 2;
    d.code = byte & 0x0F;
    if (byte == 0xE0) d.lower = 0xA0;  // below: overlong
    if (byte == 0xED) d.upper = 0x9F;  // above: surrogates
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    d.need = 3;
    d.code = byte & 0x07;
    if (byte == 0xF0) d.lower = 0x90;  // below: overlong
    if (byte == 0xF4) d.upper = 0x8F;  // above: past U+10FFFF
  } else {
    out[made++] = '?';  // a stray continuation byte, C0h, C1h or F5h..FFh
  }
  return made;
}

int DecodeBlockFromCaller(CharsetDecoder& d, const std::uint8_t* in, int n, std::uint8_t* out) {
  int made = 0;
  for (int i = 0; i < n; ++i) made += DecodeFromCaller(d, in[i], out + made);
  return made;
}

int FlushCallerInput(CharsetDecoder& d, std::uint8_t out[1]) {
  if (d.need == 0) return 0;
  d = CharsetDecoder{};
  out[0] = '?';
  return 1;
}

// ---- The answer parser --------------------------------------------------------------------

namespace {

int ReleaseHeld(CharsetProbe& p, std::uint8_t* out) {
  int n = p.heldCount;
  std::memcpy(out, p.held, n);
  p.heldCount = 0;
  return n;
}

void Hold(CharsetProbe& p, std::uint8_t byte, std::int64_t nowNs) {
  p.held[p.heldCount++] = byte;
  p.lastNs = nowNs;
}

// A complete report: in time it decides, late it is only swallowed.
void Answered(CharsetProbe& p) {
  p.heldCount = 0;
  if (p.phase == CharsetProbe::Phase::kWaiting) {
    p.answered = true;
    p.utf8 = p.column >= 1 && p.column <= 2;
  }
  p.phase = CharsetProbe::Phase::kDone;
}

bool IsDigit(std::uint8_t b) {
  return b >= '0' && b <= '9';
}

// Takes the byte as the next one of a cursor report; false when it is none.
bool ContinueReport(CharsetProbe& p, std::uint8_t byte, std::int64_t nowNs) {
  if (p.heldCount == 0) {
    if (byte != kEsc) return false;
    p.field = 0;
    Hold(p, byte, nowNs);
    return true;
  }
  switch (p.field) {
    case 0:
      if (byte != '[') return false;
      p.field = 1;
      p.digits = 0;
      break;
    case 1:
      if (IsDigit(byte) && p.digits < 5) {
        ++p.digits;
      } else if (byte == ';' && p.digits > 0) {
        p.field = 2;
        p.digits = 0;
        p.column = 0;
      } else {
        return false;
      }
      break;
    default:
      if (IsDigit(byte) && p.digits < 5) {
        ++p.digits;
        p.column = p.column * 10 + (byte - '0');
      } else if (byte == 'R' && p.digits > 0) {
        Answered(p);
        return true;
      } else {
        return false;
      }
      break;
  }
  Hold(p, byte, nowNs);
  return true;
}

}  // namespace

void StartCharsetProbe(CharsetProbe& p, std::int64_t sentNs) {
  p = CharsetProbe{};
  p.sentNs = sentNs;
  p.lastNs = sentNs;
}

int CharsetProbeFeed(CharsetProbe& p, std::uint8_t byte, std::int64_t nowNs,
                     std::uint8_t out[kProbeOutMax]) {
  if (p.phase == CharsetProbe::Phase::kDone) {
    out[0] = byte;
    return 1;
  }
  if (ContinueReport(p, byte, nowNs)) return 0;
  // Not a report after all: what was held is input, and this byte may begin a report itself.
  int n = ReleaseHeld(p, out);
  if (!ContinueReport(p, byte, nowNs)) out[n++] = byte;
  return n;
}

int CharsetProbeTick(CharsetProbe& p, std::int64_t nowNs, std::uint8_t out[kProbeOutMax]) {
  using P = CharsetProbe::Phase;
  if (p.phase == P::kWaiting && nowNs - p.sentNs >= kProbeAnswerNs) p.phase = P::kLate;
  if (p.phase != P::kLate) return 0;
  if (nowNs - p.sentNs >= kProbeLateNs) {
    p.phase = P::kDone;
    return ReleaseHeld(p, out);
  }
  if (p.heldCount > 0 && nowNs - p.lastNs >= kProbeGapNs) return ReleaseHeld(p, out);
  return 0;
}

Charset CharsetProbeResult(const CharsetProbe& p) {
  return p.answered && p.utf8 ? Charset::kUtf8 : Charset::kCp437;
}

bool CharsetProbeActive(const CharsetProbe& p) {
  return p.phase != CharsetProbe::Phase::kDone;
}

std::int64_t CharsetProbeNextTickNs(const CharsetProbe& p) {
  using P = CharsetProbe::Phase;
  switch (p.phase) {
    case P::kWaiting:
      return p.sentNs + kProbeAnswerNs;
    case P::kLate: {
      std::int64_t end = p.sentNs + kProbeLateNs;
      if (p.heldCount > 0 && p.lastNs + kProbeGapNs < end) return p.lastNs + kProbeGapNs;
      return end;
    }
    case P::kDone:
      break;
  }
  return INT64_MAX;
}

}  // namespace quenlow::host
