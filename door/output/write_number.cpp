// DoorWriteNumber: a number in decimal, aligned and padded, without a buffer of the door's own.
#include <charconv>
#include <cstring>

#include "door/output/door_output.h"
#include "door/output/screen.h"

void DoorWriteNumber(std::int64_t value, std::int32_t width, char pad) {
  char digits[24];
  std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
  std::size_t length = static_cast<std::size_t>(end.ptr - digits);
  bool left = width < 0;
  std::size_t columns = static_cast<std::size_t>(left ? -static_cast<std::int64_t>(width) : width);
  if (columns > Str255::kMax) columns = Str255::kMax;
  std::size_t fill = columns > length ? columns - length : 0;
  Str255 text;
  if (left) {
    text.append(std::string_view(digits, length));
    for (std::size_t i = 0; i < fill; ++i) text.push_back(' ');
  } else if (pad == '0' && value < 0) {
    text.push_back('-');
    for (std::size_t i = 0; i < fill; ++i) text.push_back('0');
    text.append(std::string_view(digits + 1, length - 1));
  } else {
    for (std::size_t i = 0; i < fill; ++i) text.push_back(pad);
    text.append(std::string_view(digits, length));
  }
  DoorWrite(text);
}
