#include "door/dropfiles/chain_seconds.h"

#include "quenlow/str255.h"

namespace quenlow::detail {
namespace {
constexpr std::size_t kMaxRun = 32;  // as many characters as the Number rule takes
}

bool ParseSecondsRun(std::string_view run, std::int32_t& seconds) {
  std::size_t point = run.find('.');
  if (point != std::string_view::npos) {
    std::string_view fraction = run.substr(point + 1);
    if (fraction.empty()) return false;
    for (char c : fraction)
      if (c < '0' || c > '9') return false;
    run = run.substr(0, point);
    // A fraction belongs to a decimal number only: "$A.5" is not a number of seconds.
    if (run.find('$') != std::string_view::npos) return false;
  }
  return dos::ParseWholeNumber(run, seconds);
}

std::int32_t ReadChainSeconds(dos::TextFile& f) {
  for (;;) {
    Str255 line = dos::TextReadLine(f);
    std::string_view text = line.view();
    std::size_t start = 0;
    while (start < text.size() && static_cast<unsigned char>(text[start]) <= 0x20) ++start;
    if (start == text.size()) {
      // Nothing but blanks: the number is looked for on the next line, as the Number rule
      // does; at the end of the file (or once a read has failed) there is none.
      if (dos::TextEof(f)) return 0;
      continue;
    }
    std::size_t end = start;
    while (end < text.size() && end - start<kMaxRun&& static_cast<unsigned char>(text[end])> 0x20)
      ++end;
    std::int32_t seconds = 0;
    if (!ParseSecondsRun(text.substr(start, end - start), seconds)) {
      dos::SetIoError(dos::kInvalidNumber);
      return 0;
    }
    return seconds;
  }
}

}  // namespace quenlow::detail
using namespace quenlow::detail;