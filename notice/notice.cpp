/*
 * Clears the screen, then shows the file DecideNotice picks and holds it until a key; kNone
 * returns at once, without a prompt.
 */
#include "notice/notice.h"

#include "door/core/door_info.h"
#include "door/input/display_file.h"
#include "door/input/get_key.h"
#include "door/output/door_output.h"
#include "notice/notice_decision.h"
#include "platform/call_log.h"

void NoticeProgram() {
  DoorClearScreen();
  door.doorName = "Quenlow v1.3";
  CheckErrorCorrection();
}

void CheckErrorCorrection() {
  switch (DecideNotice()) {
    case NoticeChoice::kNone:
      return;
    case NoticeChoice::kColour:
      DisplayFile("NOEC.CLR", false);
      break;
    case NoticeChoice::kPlain:
      DisplayFile("NOEC.BBS", false);
      break;
  }
  WaitForEnter();
}

void WaitForEnter() {
  DoorColor(14, 0);
  // Does nothing without ANSI graphics, so the prompt then follows wherever the file's text ended.
  DoorGotoXY(1, 22);
  DoorWrite("<ENTER>");
  GetKey();
  calllog::LogCallEnd("the caller's key");
}
