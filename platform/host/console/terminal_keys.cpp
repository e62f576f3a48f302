#include "platform/host/console/terminal_keys.h"

#include "platform/host/line/cp437_glyphs.h"

namespace quenlow::host {
namespace {

constexpr std::uint8_t kEsc = 0x1B;

// The PC's Alt scan codes of the letters a..z.
constexpr std::uint8_t kAltLetter[26] = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
};

// Alt with a character: its scan code, or 0 when the PC has no Alt code for it.
std::uint8_t AltScan(std::uint8_t ch) {
  if (ch >= 'a' && ch <= 'z') return kAltLetter[ch - 'a'];
  if (ch >= 'A' && ch <= 'Z') return kAltLetter[ch - 'A'];
  if (ch >= '1' && ch <= '9') return static_cast<std::uint8_t>(0x78 + (ch - '1'));
  if (ch == '0') return 0x81;
  if (ch == '-') return 0x82;
  if (ch == '=') return 0x83;
  return 0;
}

void PlainKey(std::uint8_t b, PcKeys& out) {
  switch (b) {
    case 0x7F:
    case 0x08:
      out.Key(8);
      return;
    case 0x00:
      out.Extended(scan::kCtrlAt);
      return;
    default:
      out.Key(b);
  }
}

// The number of the first parameter of a CSI sequence (ESC [ 15 ; 2 ~ gives 15).
int FirstParameter(const KeyDecoder& d) {
  int n = 0;
  for (int i = 2; i < d.seqLen && d.seq[i] >= '0' && d.seq[i] <= '9'; ++i) {
    n = n * 10 + (d.seq[i] - '0');
    if (n > 1000) return -1;
  }
  return n;
}

std::uint8_t TildeKey(int n) {
  switch (n) {
    case 1:
    case 7:
      return scan::kHome;
    case 2:
      return scan::kIns;
    case 3:
      return scan::kDel;
    case 4:
    case 8:
      return scan::kEnd;
    case 5:
      return scan::kPgUp;
    case 6:
      return scan::kPgDn;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return static_cast<std::uint8_t>(scan::kF1 + (n - 11));
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return static_cast<std::uint8_t>(scan::kF1 + 5 + (n - 17));
    case 23:
      return scan::kF11;
    case 24:
      return scan::kF12;
    default:
      return 0;
  }
}

// The key of a final byte shared by CSI and SS3 forms (arrows, Home, End, F1..F4).
std::uint8_t LetterKey(std::uint8_t final) {
  switch (final) {
    case 'A':
      return scan::kUp;
    case 'B':
      return scan::kDown;
    case 'C':
      return scan::kRight;
    case 'D':
      return scan::kLeft;
    case 'H':
      return scan::kHome;
    case 'F':
      return scan::kEnd;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return static_cast<std::uint8_t>(scan::kF1 + (final - 'P'));
    default:
      return 0;
  }
}

void FinishCsi(KeyDecoder& d, std::uint8_t final, PcKeys& out) {
  std::uint8_t key = 0;
  if (d.seqLen == 3 && d.seq[2] == '[') {
    // The Linux console's F1..F5: ESC [ [ A .. E.
    if (final >= 'A' && final <= 'E') key = static_cast<std::uint8_t>(scan::kF1 + (final - 'A'));
  } else if (final == '~') {
    key = TildeKey(FirstParameter(d));
  } else if (final == 'Z') {
    key = scan::kShiftTab;
  } else {
    key = LetterKey(final);  // with or without modifier parameters (ESC [ 1 ; 5 A)
  }
  if (key) out.Extended(key);
  d.seqLen = 0;
}

void Utf8Byte(KeyDecoder& d, std::uint8_t b, PcKeys& out) {
  if (d.utf8Left > 0) {
    if ((b & 0xC0) == 0x80) {
      d.utf8 = (d.utf8 << 6) | (b & 0x3F);
      if (--d.utf8Left == 0) {
        int ch = Cp437FromUnicode(d.utf8);
        if (ch >= 0x80) out.Key(static_cast<std::uint8_t>(ch));  // letters the code page has
      }
      return;
    }
    d.utf8Left = 0;  // a broken character is dropped; this byte starts afresh
    if (b < 0x80) {
      PlainKey(b, out);
      return;
    }
  }
  if (b >= 0xC2 && b <= 0xDF) {
    d.utf8 = b & 0x1F;
    d.utf8Left = 1;
  } else if (b >= 0xE0 && b <= 0xEF) {
    d.utf8 = b & 0x0F;
    d.utf8Left = 2;
  } else if (b >= 0xF0 && b <= 0xF4) {
    d.utf8 = b & 0x07;
    d.utf8Left = 3;
  }
  // Stray continuation bytes and bytes that never occur in UTF-8 are dropped.
}

}  // namespace

bool KeyDecoderPending(const KeyDecoder& d) {
  return d.seqLen > 0;
}

std::int64_t KeyDecoderDueInNs(const KeyDecoder& d, std::int64_t nowNs) {
  if (!KeyDecoderPending(d)) return -1;
  std::int64_t left = d.seqStartNs + kEscTimeoutNs - nowNs;
  return left < 0 ? 0 : left;
}

void DecodeKeyByte(KeyDecoder& d, std::uint8_t b, std::int64_t nowNs, PcKeys& out) {
  if (d.seqLen > 0 && nowNs - d.seqStartNs >= kEscTimeoutNs) DecodeKeyTimeout(d, nowNs, out);

  if (d.seqLen == 0) {
    if (b == kEsc) {
      d.utf8Left = 0;
      d.seq[0] = kEsc;
      d.seqLen = 1;
      d.seqStartNs = nowNs;
    } else if (b >= 0x80 || d.utf8Left > 0) {
      Utf8Byte(d, b, out);
    } else {
      PlainKey(b, out);
    }
    return;
  }

  if (d.seqLen == 1) {
    if (b == '[' || b == 'O') {
      d.seq[d.seqLen++] = b;
      return;
    }
    d.seqLen = 0;
    if (b == kEsc) {  // Esc pressed twice: the first is a key, the second may start a sequence
      out.Key(kEsc);
      d.seq[0] = kEsc;
      d.seqLen = 1;
      d.seqStartNs = nowNs;
      return;
    }
    std::uint8_t alt = AltScan(b);
    if (alt) {
      out.Extended(alt);
    } else {
      out.Key(kEsc);
      DecodeKeyByte(d, b, nowNs, out);
    }
    return;
  }

  if (d.seq[1] == 'O') {  // SS3: one final byte
    d.seqLen = 0;
    if (b == 'M') {
      out.Key(13);  // Enter on the keypad in application mode
      return;
    }
    std::uint8_t key = LetterKey(b);
    if (key) out.Extended(key);
    return;
  }

  // CSI: parameters and intermediates, then a final byte 40h..7Eh.
  bool linuxBracket = d.seqLen == 2 && b == '[';
  if (linuxBracket || (b >= 0x20 && b <= 0x3F)) {
    if (d.seqLen < static_cast<int>(sizeof d.seq)) {
      d.seq[d.seqLen++] = b;
    } else {
      d.seqLen = 0;  // far longer than any key: dropped
    }
    return;
  }
  if (b >= 0x40 && b <= 0x7E) {
    FinishCsi(d, b, out);
    return;
  }
  // A control byte inside a sequence: the sequence is dropped and the byte taken as typed.
  d.seqLen = 0;
  DecodeKeyByte(d, b, nowNs, out);
}

void DecodeKeyTimeout(KeyDecoder& d, std::int64_t nowNs, PcKeys& out) {
  if (d.seqLen == 0 || nowNs - d.seqStartNs < kEscTimeoutNs) return;
  if (d.seqLen == 1) {
    out.Key(kEsc);
  } else if (d.seqLen == 2) {
    // ESC [ or ESC O and no more: Alt with that character, as typed.
    std::uint8_t alt = AltScan(d.seq[1]);
    if (alt) {
      out.Extended(alt);
    } else {
      out.Key(kEsc);
      out.Key(d.seq[1]);
    }
  }
  d.seqLen = 0;
}

}  // namespace quenlow::host
