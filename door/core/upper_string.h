// Upper case the DOS way.
#pragma once

#include <cstddef>

#include "quenlow/str255.h"

namespace quenlow::detail {
// A copy in which only the letters a to z are made upper case; every other byte, letters of
// code page 437 above 7Fh among them, stays as it is.
inline Str255 UpperString(const Str255& s) {
  Str255 r = s;
  for (std::size_t i = 0; i < r.size(); ++i)
    if (r[i] >= 'a' && r[i] <= 'z') r[i] = static_cast<char>(r[i] - 'a' + 'A');
  return r;
}
}  // namespace quenlow::detail
using namespace quenlow::detail;
