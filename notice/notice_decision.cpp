#include "notice/notice_decision.h"

#include "door/core/door_info.h"
#include "door/core/upper_string.h"
#include "platform/dos.h"

Str255 SfdoorsPathFromEnvironment() {
  Str255 path = UpperString(dos::GetEnv("SFPATH"));
  if (path.empty() || path.last() != '\\') path.push_back('\\');
  path.append("SFDOORS.DAT");
  return path;
}

NoticeChoice DecideNotice() {
  Str255 name = SfdoorsPathFromEnvironment();
  dos::TextFile f;
  dos::TextOpen(f, name);
  if (dos::IoResult() != 0) return NoticeChoice::kNone;
  for (int line = 1; line <= 20; ++line) {
    dos::TextReadLine(f);
    dos::CheckIo();
  }
  Str255 line21 = UpperString(dos::TextReadLine(f));
  dos::CheckIo();
  dos::TextClose(f);
  dos::CheckIo();

  if (line21 == "TRUE") return NoticeChoice::kNone;
  if (door.comPort == 0) return NoticeChoice::kNone;
  if (door.baudRate == 0) return NoticeChoice::kNone;
  return door.ansiGraphics == 1 ? NoticeChoice::kColour : NoticeChoice::kPlain;
}
