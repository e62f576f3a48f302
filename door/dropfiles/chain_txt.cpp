// CHAIN.TXT: lines 2 to 21; the time left comes in seconds.
#include "door/core/door_info.h"
#include "door/dropfiles/chain_seconds.h"
#include "door/dropfiles/drop_names.h"
#include "door/dropfiles/drop_text.h"
#include "door/dropfiles/dropfiles.h"

namespace quenlow::detail {
void ReadChainTxt() {
  dos::TextFile f;
  OpenDropText(f, kChainTxtFile);
  SkipLines(f, 1);                                     // 1
  door.userAlias = dos::TextReadLine(f);               // 2
  door.userName = dos::TextReadLine(f);                // 3
  SkipLines(f, 7);                                     // 4 to 10
  door.securityLevel = Low16(dos::TextReadNumber(f));  // 11
  SkipLines(f, 2);                                     // 12, 13
  door.ansiGraphics = ReadFlag(f, "1") ? 1 : 0;        // 14
  SkipLines(f, 1);                                     // 15
  door.minutesLeft = Low16(ReadChainSeconds(f) / 60);  // 16: seconds, truncated toward zero
  SkipLines(f, 3);                                     // 17 to 19
  door.baudRate = dos::TextReadNumber(f);              // 20
  door.comPort = Low16(dos::TextReadNumber(f));        // 21
  CloseDropText(f, kChainTxtFile);
}
}  // namespace quenlow::detail
using namespace quenlow::detail;
