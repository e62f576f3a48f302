// Str255: text of at most 255 bytes kept with its length, as the PC's run-time library keeps
// its strings. Fixed storage, so the door never allocates for text. A longer value is cut.
// Texts are bytes in code page 437, the door's character set on both screens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// What follows is the kit library's exported interface (its internals are hidden).
#pragma GCC visibility push(default)

// A text of 0 to 255 bytes held in place; copying it copies the bytes.
struct Str255 {
  static constexpr std::size_t kMax = 255;  // the most bytes a text holds

  std::uint8_t len = 0;  // bytes held, 0..255
  char data[kMax] = {};  // the bytes; only the first len count

  Str255() = default;  // the empty text
  // The text s, cut to its first 255 bytes (literals and strings convert to texts).
  Str255(const char* s) { assign(std::string_view(s)); }         // NOLINT
  Str255(std::string_view s) { assign(s); }                      // NOLINT
  Str255(const std::string& s) { assign(std::string_view(s)); }  // NOLINT

  // The text s, cut to its first 255 bytes.
  void assign(std::string_view s) {
    len = static_cast<std::uint8_t>(s.size() < kMax ? s.size() : kMax);
    if (len) std::memcpy(data, s.data(), len);
  }
  std::size_t size() const { return len; }                               // bytes held, 0..255
  bool empty() const { return len == 0; }                                // no bytes held
  std::string_view view() const { return std::string_view(data, len); }  // valid while it lives
  std::string str() const { return std::string(data, len); }             // a copy (allocates)
  // Bytes are counted from 0 here, though the door's texts number them from 1.
  unsigned char at(std::size_t i) const { return static_cast<unsigned char>(data[i]); }
  char& operator[](std::size_t i) { return data[i]; }
  char operator[](std::size_t i) const { return data[i]; }
  // The last byte; only for a text that is not empty.
  unsigned char last() const { return static_cast<unsigned char>(data[len - 1]); }

  // Appending past 255 bytes drops what does not fit.
  void push_back(char c) {
    if (len < kMax) data[len++] = c;
  }
  void append(std::string_view s) {
    for (char c : s) push_back(c);
  }
  void append(const Str255& s) { append(s.view()); }
  void append(const char* s) { append(std::string_view(s)); }
  // Keeps the first n bytes (nothing happens when it holds no more).
  void truncate(std::size_t n) {
    if (n < len) len = static_cast<std::uint8_t>(n);
  }
  void clear() { len = 0; }  // the empty text
  // Drops the first n bytes (all of them when it holds no more).
  void erase_front(std::size_t n) {
    if (n >= len) {
      len = 0;
      return;
    }
    std::memmove(data, data + n, len - n);
    len = static_cast<std::uint8_t>(len - n);
  }

  // Equal when the bytes are equal.
  friend bool operator==(const Str255& a, const Str255& b) { return a.view() == b.view(); }
  friend bool operator==(const Str255& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const Str255& a, const std::string& b) { return a.view() == b; }
  friend bool operator==(const Str255& a, const char* b) { return a.view() == std::string_view(b); }
};

// a followed by b, cut at 255 bytes.
inline Str255 operator+(const Str255& a, const Str255& b) {
  Str255 r = a;
  r.append(b);
  return r;
}
inline Str255 operator+(const Str255& a, std::string_view b) {
  Str255 r = a;
  r.append(b);
  return r;
}
inline Str255 operator+(const Str255& a, const char* b) {
  return a + std::string_view(b);
}
inline Str255 operator+(const Str255& a, const std::string& b) {
  return a + std::string_view(b);
}

#pragma GCC visibility pop
