// Helpers every drop-file reader shares.
#pragma once

#include "quenlow/str255.h"

namespace quenlow::detail {
// True when the name is not empty and a file of that name can be opened for reading and
// writing; the file is closed again at once. A missing file, a directory or a read-only file
// give false. Any pending file error is cleared.
bool FileExists(const Str255& name);
}  // namespace quenlow::detail
using namespace quenlow::detail;
