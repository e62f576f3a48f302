// CALLINFO.BBS: lines 1 to 35; the rate comes as a code, the error correction from line 33.
#include "door/core/door_info.h"
#include "door/dropfiles/drop_names.h"
#include "door/dropfiles/drop_text.h"
#include "door/dropfiles/dropfiles.h"

namespace quenlow::detail {
namespace {

// Line 2: leading blanks, then nothing but a whole number; anything else is code 0. Codes the
// table does not know leave baudRate as it was.
void ApplyRateCode(const Str255& line) {
  std::string_view text = line.view();
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  switch (WholeNumberOrZero(text)) {
    case 0:
      door.baudRate = 2400;
      break;
    case 1:
      door.baudRate = 300;
      break;
    case 2:
      door.baudRate = 1200;
      break;
    case 3:
      door.baudRate = 9600;
      break;
    case 4:
      door.baudRate = 19200;
      break;
    case 5:
      door.baudRate = 0;
      break;  // local
    default:
      break;
  }
}

}  // namespace

void ReadCallinfo() {
  dos::TextFile f;
  OpenDropText(f, kCallinfoFile);
  door.userName = dos::TextReadLine(f);  // 1
  door.userAlias = door.userName;
  ApplyRateCode(dos::TextReadLine(f));                 // 2
  door.userCity = dos::TextReadLine(f);                // 3
  door.securityLevel = Low16(dos::TextReadNumber(f));  // 4
  door.minutesLeft = Low16(dos::TextReadNumber(f));    // 5
  door.ansiGraphics = ReadFlag(f, "COLOR") ? 1 : 0;    // 6
  SkipLines(f, 10);                                    // 7 to 16
  door.userPhone = dos::TextReadLine(f);               // 17
  SkipLines(f, 11);                                    // 18 to 28
  door.comPort = ReadPortDigit(f);                     // 29
  SkipLines(f, 3);                                     // 30 to 32
  // 33: judged by what it is not, so a missing line counts as error-correcting.
  if (!ReadFlag(f, "Normal Connection")) door.errorCorrected = 1;
  SkipLines(f, 1);                                  // 34
  door.nodeNumber = Low16(dos::TextReadNumber(f));  // 35
  CloseDropText(f, kCallinfoFile);
}
}  // namespace quenlow::detail
using namespace quenlow::detail;
