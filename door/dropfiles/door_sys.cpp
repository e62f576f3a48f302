// DOOR.SYS: lines 1 to 38; the connect rate is read only for a remote caller.
#include "door/core/door_info.h"
#include "door/dropfiles/drop_names.h"
#include "door/dropfiles/drop_text.h"
#include "door/dropfiles/dropfiles.h"

namespace quenlow::detail {
void ReadDoorSys() {
  dos::TextFile f;
  OpenDropText(f, kDoorSysFile);
  door.comPort = ReadPortDigit(f);  // 1: COM2: gives 2, COM0: gives 0
  if (door.comPort != 0) {
    door.baudRate = dos::TextReadNumber(f);  // 2
  } else {
    dos::TextSkipLine(f);  // a local call: whatever line 2 says, the rate is 0
    door.baudRate = 0;
  }
  SkipLines(f, 1);                                     // 3
  door.nodeNumber = Low16(dos::TextReadNumber(f));     // 4
  SkipLines(f, 5);                                     // 5 to 9
  door.userName = dos::TextReadLine(f);                // 10
  door.userCity = dos::TextReadLine(f);                // 11
  door.userPhone = dos::TextReadLine(f);               // 12
  SkipLines(f, 2);                                     // 13, 14
  door.securityLevel = Low16(dos::TextReadNumber(f));  // 15
  SkipLines(f, 3);                                     // 16 to 18
  door.minutesLeft = Low16(dos::TextReadNumber(f));    // 19
  door.ansiGraphics = ReadFlag(f, "GR") ? 1 : 0;       // 20
  SkipLines(f, 15);                                    // 21 to 35
  door.userAlias = dos::TextReadLine(f);               // 36
  SkipLines(f, 1);                                     // 37
  if (ReadFlag(f, "Y")) door.errorCorrected = 1;       // 38
  CloseDropText(f, kDoorSysFile);
}
}  // namespace quenlow::detail
using namespace quenlow::detail;
