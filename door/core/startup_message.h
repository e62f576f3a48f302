// The messages of the door's start-up stage. They go to the local console only: the serial port
// is not open yet, and the caller sees nothing of a failed start.
#pragma once

#include <initializer_list>
#include <string_view>

namespace quenlow::detail {
// A start-up failure: two BELs, FEh and a space, the pieces of text one after another, CR LF;
// then the program ends with exit code 0 (the exit hook runs). The pieces are written as they
// are, so a message is never cut, whatever the length of a file name in it. The call log gets
// the report too, and so does standard error when no sysop console shows it (platform/call_log.h).
[[noreturn]] void StartupFailure(std::initializer_list<std::string_view> text);

// An informational start-up message: FEh and a space, the text, and CR LF when lineEnd is set.
void StartupNotice(std::initializer_list<std::string_view> text, bool lineEnd = true);
}  // namespace quenlow::detail
using namespace quenlow::detail;
