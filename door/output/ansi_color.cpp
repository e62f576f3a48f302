#include "door/output/ansi_color.h"

#include "platform/pc_ansi_colours.h"

namespace quenlow::detail {
int AnsiDigitOfPcColour(int pcColour) {
  return pc::kAnsiDigitOfPcColour[pcColour & 7] - '0';
}

int PcColourOfAnsiDigit(int ansiDigit) {
  // The table is its own inverse: swapping red and blue twice gives the colour back.
  return pc::kAnsiDigitOfPcColour[ansiDigit & 7] - '0';
}

Str255 AnsiColor(int attr) {
  char seq[16];
  int n = 0;
  seq[n++] = '\x1b';
  seq[n++] = '[';
  seq[n++] = '0';
  if (attr & 0x80) {
    seq[n++] = ';';
    seq[n++] = '5';
  }
  if (attr & 0x08) {
    seq[n++] = ';';
    seq[n++] = '1';
  }
  seq[n++] = ';';
  seq[n++] = '3';
  seq[n++] = pc::kAnsiDigitOfPcColour[attr & 7];
  seq[n++] = ';';
  seq[n++] = '4';
  seq[n++] = pc::kAnsiDigitOfPcColour[(attr >> 4) & 7];
  seq[n++] = 'm';
  return Str255(std::string_view(seq, static_cast<std::size_t>(n)));
}
}  // namespace quenlow::detail
using namespace quenlow::detail;
