// printf for the door: DoorFormat into a Str255, and DoorPrintf, which writes the text with the
// colour markup of its format acted on and its arguments' text shown as it is.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string_view>
#include <type_traits>

#include "door/output/screen.h"

namespace quenlow::detail {
namespace {

// A conversion's own text: "%", flags, width, precision, length and the conversion.
constexpr std::size_t kMaxDirective = 64;
// What one conversion gives, the part beyond 255 bytes not kept (it is cut in any case).
constexpr std::size_t kPieceBuffer = Str255::kMax + 1;

enum class Length : std::uint8_t {
  kNone,
  kChar,
  kShort,
  kLong,
  kLongLong,
  kMax,
  kSize,
  kDiff,
  kLongDouble
};

// The format's conversion directives are the door's own literals, checked by the compiler against
// the arguments (the format attribute); each is handed on with exactly its one argument.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
template <typename T>
int Convert(char* buf, const char* directive, int stars, const int* star, T value) {
  if (stars == 0) return std::snprintf(buf, kPieceBuffer, directive, value);
  if (stars == 1) return std::snprintf(buf, kPieceBuffer, directive, star[0], value);
  return std::snprintf(buf, kPieceBuffer, directive, star[0], star[1], value);
}
int ConvertNoValue(char* buf, const char* directive) {
  return std::snprintf(buf, kPieceBuffer, directive);
}
#pragma GCC diagnostic pop

bool IsFlag(char c) {
  return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0' || c == '\'' || c == 'I';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

Length ReadLength(const char*& p) {
  switch (*p) {
    case 'h':
      ++p;
      if (*p == 'h') {
        ++p;
        return Length::kChar;
      }
      return Length::kShort;
    case 'l':
      ++p;
      if (*p == 'l') {
        ++p;
        return Length::kLongLong;
      }
      return Length::kLong;
    case 'q':
      ++p;
      return Length::kLongLong;
    case 'j':
      ++p;
      return Length::kMax;
    case 'z':
    case 'Z':
      ++p;
      return Length::kSize;
    case 't':
      ++p;
      return Length::kDiff;
    case 'L':
      ++p;
      return Length::kLongDouble;
    default:
      return Length::kNone;
  }
}

// The text of format and its arguments in pieces: counted into visible (all of it, cut or not),
// and, with out, written through it, the markup acted on when markup is set. Walks the format
// one conversion at a time, each argument taken with the type its conversion names.
void Walk(const char* format, va_list args, bool markup, CutWriter* out, std::size_t& visible) {
  auto emit = [&](const char* bytes, std::size_t n, std::size_t counted) {
    visible += counted;
    if (out) out->Take(std::string_view(bytes, n));
  };
  const char* p = format;
  while (*p && !(out && out->cut)) {
    if (markup && *p == '{') {
      if (p[1] == '{') {
        emit(p, 1, 1);
        p += 2;
        continue;
      }
      MarkupCode code = ReadMarkupCode(std::string_view(p, strnlen(p, 8)));
      if (code.length != 0) {
        if (out) {
          out->Flush();
          ApplyMarkupCode(code);
        }
        p += code.length;
        continue;
      }
      emit(p, 1, 1);
      ++p;
      continue;
    }
    if (*p != '%') {
      const char* run = p;
      while (*p && *p != '%' && !(markup && *p == '{')) ++p;
      std::size_t n = static_cast<std::size_t>(p - run);
      emit(run, n, n);
      continue;
    }
    const char* start = p++;
    if (*p == '%') {
      emit(p, 1, 1);
      ++p;
      continue;
    }
    int star[2] = {0, 0};
    int stars = 0;
    while (IsFlag(*p)) ++p;
    if (*p == '*') {
      star[stars++] = va_arg(args, int);
      ++p;
    } else {
      while (IsDigit(*p)) ++p;
    }
    if (*p == '.') {
      ++p;
      if (*p == '*') {
        star[stars++] = va_arg(args, int);
        ++p;
      } else {
        while (IsDigit(*p)) ++p;
      }
    }
    Length length = ReadLength(p);
    char conversion = *p;
    std::size_t directiveLength = static_cast<std::size_t>(p - start) + (conversion ? 1 : 0);
    if (conversion == 0 || directiveLength >= kMaxDirective) {
      // Not a conversion printf knows how to take an argument for: the rest as it stands.
      std::size_t n = std::strlen(start);
      emit(start, n, n);
      return;
    }
    ++p;
    char directive[kMaxDirective];
    std::memcpy(directive, start, directiveLength);
    directive[directiveLength] = 0;
    char buf[kPieceBuffer];
    int n = 0;
    switch (conversion) {
      case 'd':
      case 'i':
        switch (length) {
          case Length::kLong:
            n = Convert(buf, directive, stars, star, va_arg(args, long));
            break;
          case Length::kLongLong:
            n = Convert(buf, directive, stars, star, va_arg(args, long long));
            break;
          case Length::kMax:
            n = Convert(buf, directive, stars, star, va_arg(args, std::intmax_t));
            break;
          case Length::kSize:
            n = Convert(buf, directive, stars, star, va_arg(args, std::make_signed_t<std::size_t>));
            break;
          case Length::kDiff:
            n = Convert(buf, directive, stars, star, va_arg(args, std::ptrdiff_t));
            break;
          default:
            n = Convert(buf, directive, stars, star, va_arg(args, int));
            break;
        }
        break;
      case 'u':
      case 'o':
      case 'x':
      case 'X':
        switch (length) {
          case Length::kLong:
            n = Convert(buf, directive, stars, star, va_arg(args, unsigned long));
            break;
          case Length::kLongLong:
            n = Convert(buf, directive, stars, star, va_arg(args, unsigned long long));
            break;
          case Length::kMax:
            n = Convert(buf, directive, stars, star, va_arg(args, std::uintmax_t));
            break;
          case Length::kSize:
            n = Convert(buf, directive, stars, star, va_arg(args, std::size_t));
            break;
          case Length::kDiff:
            n = Convert(buf, directive, stars, star,
                        va_arg(args, std::make_unsigned_t<std::ptrdiff_t>));
            break;
          default:
            n = Convert(buf, directive, stars, star, va_arg(args, unsigned));
            break;
        }
        break;
      case 'c':
        n = length == Length::kLong
                ? Convert(buf, directive, stars, star, va_arg(args, std::wint_t))
                : Convert(buf, directive, stars, star, va_arg(args, int));
        break;
      case 's':
        n = length == Length::kLong
                ? Convert(buf, directive, stars, star, va_arg(args, const wchar_t*))
                : Convert(buf, directive, stars, star, va_arg(args, const char*));
        break;
      case 'p':
        n = Convert(buf, directive, stars, star, va_arg(args, void*));
        break;
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
      case 'a':
      case 'A':
        n = length == Length::kLongDouble
                ? Convert(buf, directive, stars, star, va_arg(args, long double))
                : Convert(buf, directive, stars, star, va_arg(args, double));
        break;
      case 'n':
        (void)va_arg(args, void*);  // a count written back into the door's memory: not done
        break;
      case 'm':
        n = ConvertNoValue(buf, directive);
        break;
      default: {
        // Unknown to printf: the rest as it stands, as no argument can be matched to it.
        std::size_t rest = std::strlen(start);
        emit(start, rest, rest);
        return;
      }
    }
    if (n > 0) {
      std::size_t whole = static_cast<std::size_t>(n);
      emit(buf, whole < kPieceBuffer ? whole : kPieceBuffer - 1, whole);
    }
  }
}

}  // namespace
}  // namespace quenlow::detail
using namespace quenlow::detail;

Str255 DoorFormat(const char* format, ...) {
  char buf[Str255::kMax + 1];
  va_list args;
  va_start(args, format);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  int n = std::vsnprintf(buf, sizeof buf, format, args);
#pragma GCC diagnostic pop
  va_end(args);
  if (n < 0) return Str255();
  Str255 text(std::string_view(buf, static_cast<std::size_t>(n) < Str255::kMax
                                        ? static_cast<std::size_t>(n)
                                        : Str255::kMax));
  if (static_cast<std::size_t>(n) > Str255::kMax) text[Str255::kMax - 1] = kCutMark;
  return text;
}

void DoorPrintf(const char* format, ...) {
  va_list args;
  va_list again;
  va_start(args, format);
  va_copy(again, args);
  std::size_t visible = 0;
  Walk(format, args, true, nullptr, visible);  // the length first, to know whether it is cut
  CutWriter out;
  out.willCut = visible > Str255::kMax;
  std::size_t written = 0;
  Walk(format, again, true, &out, written);
  out.Flush();
  va_end(again);
  va_end(args);
}
