// The notice program's parts of `quenlow --help` (the door layer adds its command line and
// variables around them).
#pragma once

namespace quenlow::detail {
// What the door does, printed after the usage lines.
extern const char kNoticeUsage[];
// Its own environment variables, in --help's list.
extern const char kNoticeEnvironment[];
// Where to read more, at the end.
extern const char kNoticeSeeAlso[];
}  // namespace quenlow::detail
using namespace quenlow::detail;
