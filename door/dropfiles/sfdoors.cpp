// SFDOORS.DAT: eight of the first 24 lines.
#include "door/core/door_info.h"
#include "door/dropfiles/drop_names.h"
#include "door/dropfiles/drop_text.h"
#include "door/dropfiles/dropfiles.h"

namespace quenlow::detail {
void ReadSfdoors() {
  dos::TextFile f;
  OpenDropText(f, kSfdoorsFile);
  SkipLines(f, 1);                       // 1
  door.userName = dos::TextReadLine(f);  // 2
  door.userAlias = door.userName;
  SkipLines(f, 2);                                     // 3, 4
  door.baudRate = dos::TextReadNumber(f);              // 5
  door.comPort = Low16(dos::TextReadNumber(f));        // 6
  door.minutesLeft = Low16(dos::TextReadNumber(f));    // 7
  SkipLines(f, 2);                                     // 8, 9
  door.ansiGraphics = ReadFlag(f, "TRUE") ? 1 : 0;     // 10
  door.securityLevel = Low16(dos::TextReadNumber(f));  // 11
  SkipLines(f, 9);                                     // 12 to 20
  if (ReadFlag(f, "TRUE")) door.errorCorrected = 1;    // 21
  SkipLines(f, 2);                                     // 22, 23
  door.nodeNumber = Low16(dos::TextReadNumber(f));     // 24
  CloseDropText(f, kSfdoorsFile);
}
}  // namespace quenlow::detail
using namespace quenlow::detail;
