// Upper case the DOS way.
#pragma once

#include "platform/str255.h"

// A copy in which only the letters a to z are made upper case; every other byte, letters of
// code page 437 above 7Fh among them, stays as it is.
Str255 UpperString(const Str255& s);
