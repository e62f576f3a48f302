// What may reach the sysop's terminal from the door's renderer: its own sequences (ESC [ with
// digits and ';' ending in m, H or J, and ESC [?25h/l), printable characters, and well-formed
// UTF-8 without a C1 control among the characters. Anything else aborts the fuzz target.
#pragma once

#include <cstddef>
#include <cstdlib>

// Length of a sequence the renderer may write at p (ESC [ ...), 0 when it is not one.
inline std::size_t RendererSequence(const char* p, std::size_t n) {
  if (n < 3 || p[0] != '\x1b' || p[1] != '[') return 0;
  if (n >= 6 && p[2] == '?' && p[3] == '2' && p[4] == '5' && (p[5] == 'h' || p[5] == 'l')) return 6;
  std::size_t i = 2;
  while (i < n && ((p[i] >= '0' && p[i] <= '9') || p[i] == ';')) ++i;
  if (i < n && (p[i] == 'm' || p[i] == 'H' || p[i] == 'J')) return i + 1;
  return 0;
}

inline void CheckTerminalBytes(const char* p, std::size_t n) {
  for (std::size_t i = 0; i < n;) {
    unsigned char c = static_cast<unsigned char>(p[i]);
    if (c == 0x1b) {
      std::size_t len = RendererSequence(p + i, n - i);
      if (!len) std::abort();
      i += len;
      continue;
    }
    if (c < 0x20 || c == 0x7f) std::abort();
    if (c >= 0x80) {
      std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
      if (!len || i + len > n) std::abort();
      char32_t u = c & (0x7F >> len);
      for (std::size_t k = 1; k < len; ++k) {
        unsigned char b = static_cast<unsigned char>(p[i + k]);
        if ((b & 0xC0) != 0x80) std::abort();
        u = (u << 6) | (b & 0x3F);
      }
      if (u >= 0x80 && u < 0xA0) std::abort();
      i += len;
      continue;
    }
    ++i;
  }
}
