// The door author's pager (quenlow/screen.h: DoorPageFile): pages that fit the window with
// their prompt, SAUCE records left out.
#pragma once

#include <cstdint>

#include "quenlow/screen.h"

namespace quenlow::detail {
// The part of a file of size bytes that is shown, given its last 128 bytes (fewer when the file
// is shorter) and the 5 bytes where a comment block of that record would start (null when the
// file is too short to hold it): size, or the offset where its SAUCE record (and its comment
// block) begins.
std::int64_t ShownLength(std::int64_t size, const unsigned char* last128, const char* comntId);
// Bytes a SAUCE record's comment block takes before it: 5 for "COMNT" and 64 a line.
std::int64_t CommentBlockBytes(const unsigned char* record);
}  // namespace quenlow::detail
using namespace quenlow::detail;
