// An SFDOORS.DAT as a board writes it for a caller: the one drop file the tests, the benchmarks
// and the door kit's test kit hand the door's start-up.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/testing/dos_text.h"
#include "platform/testing/test_support_layer.h"

namespace quenlow::testing_support {

// The fields of an SFDOORS.DAT the door reads, by line; every other line is empty.
struct SfdoorsCaller {
  std::string name = "John Smith";      // line 2: the caller's name
  std::int32_t rate = 38400;            // line 5: the rate (0: a local call)
  int comPort = 1;                      // line 6: the COM port (0: none)
  int minutesLeft = 60;                 // line 7: minutes left
  bool ansi = true;                     // line 10: TRUE or FALSE
  int securityLevel = 10;               // line 11: the security level
  std::string errorCorrected = "TRUE";  // line 21 as written (TRUE, FALSE, or anything at all)
  int node = 1;                         // line 24: the node
  int lines = 24;                       // how many lines the file has (fewer: cut short there)
};

// The file's bytes: its lines, each ended by CR LF.
inline std::string SfdoorsDat(const SfdoorsCaller& c) {
  std::vector<std::string> lines(24);
  lines[0] = "1";
  lines[1] = c.name;
  lines[4] = std::to_string(c.rate);
  lines[5] = std::to_string(c.comPort);
  lines[6] = std::to_string(c.minutesLeft);
  lines[9] = c.ansi ? "TRUE" : "FALSE";
  lines[10] = std::to_string(c.securityLevel);
  lines[20] = c.errorCorrected;
  lines[23] = std::to_string(c.node);
  lines.resize(static_cast<std::size_t>(c.lines < 0 ? 0 : c.lines));
  return Join(lines);
}

}  // namespace quenlow::testing_support
namespace testing_support = quenlow::testing_support;
