// DORINFO1.DEF: lines 4 to 12; the name is lines 7 and 8 joined by one blank.
#include "door/core/door_info.h"
#include "door/dropfiles/drop_names.h"
#include "door/dropfiles/drop_text.h"
#include "door/dropfiles/dropfiles.h"

namespace quenlow::detail {
void ReadDorinfo() {
  dos::TextFile f;
  OpenDropText(f, kDorinfoFile);
  SkipLines(f, 3);                         // 1 to 3
  door.comPort = ReadPortDigit(f);         // 4
  door.baudRate = dos::TextReadNumber(f);  // 5: "38400 BAUD,N,8,1" gives 38400
  SkipLines(f, 1);                         // 6
  Str255 first = dos::TextReadLine(f);     // 7
  Str255 last = dos::TextReadLine(f);      // 8
  door.userName = first + " " + last;      // joined as read: an empty line 8 leaves a blank
  door.userAlias = door.userName;
  door.userCity = dos::TextReadLine(f);                // 9
  door.ansiGraphics = ReadFlag(f, "1") ? 1 : 0;        // 10
  door.securityLevel = Low16(dos::TextReadNumber(f));  // 11
  door.minutesLeft = Low16(dos::TextReadNumber(f));    // 12
  CloseDropText(f, kDorinfoFile);
}
}  // namespace quenlow::detail
using namespace quenlow::detail;
