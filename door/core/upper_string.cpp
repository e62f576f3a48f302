#include "door/core/upper_string.h"

Str255 UpperString(const Str255& s) {
  Str255 r = s;
  for (std::size_t i = 0; i < r.size(); ++i)
    if (r[i] >= 'a' && r[i] <= 'z') r[i] = static_cast<char>(r[i] - 'a' + 'A');
  return r;
}
