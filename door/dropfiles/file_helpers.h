// Helpers every drop-file reader shares.
#pragma once

#include "platform/str255.h"

// A copy in which only the letters a to z are made upper case; every other byte, letters of
// code page 437 above 7Fh among them, stays as it is.
Str255 UpperString(const Str255& s);

// True when the name is not empty and a file of that name can be opened for reading and
// writing; the file is closed again at once. A missing file, a directory or a read-only file
// give false. Any pending file error is cleared.
bool FileExists(const Str255& name);
