// TRIBBS.SYS: lines 2 to 19.
#include "door/core/door_info.h"
#include "door/dropfiles/drop_names.h"
#include "door/dropfiles/drop_text.h"
#include "door/dropfiles/dropfiles.h"

namespace quenlow::detail {
void ReadTribbs() {
  dos::TextFile f;
  OpenDropText(f, kTribbsFile);
  SkipLines(f, 1);                                     // 1
  door.userName = dos::TextReadLine(f);                // 2
  SkipLines(f, 1);                                     // 3
  door.securityLevel = Low16(dos::TextReadNumber(f));  // 4
  SkipLines(f, 1);                                     // 5
  door.ansiGraphics = ReadFlag(f, "Y") ? 1 : 0;        // 6
  door.minutesLeft = Low16(dos::TextReadNumber(f));    // 7
  SkipLines(f, 3);                                     // 8 to 10
  door.nodeNumber = Low16(dos::TextReadNumber(f));     // 11
  door.comPort = Low16(dos::TextReadNumber(f));        // 12
  door.baudRate = dos::TextReadNumber(f);              // 13
  SkipLines(f, 2);                                     // 14, 15
  if (ReadFlag(f, "Y")) door.errorCorrected = 1;       // 16
  SkipLines(f, 2);                                     // 17, 18
  door.userAlias = dos::TextReadLine(f);               // 19
  CloseDropText(f, kTribbsFile);
}
}  // namespace quenlow::detail
using namespace quenlow::detail;
