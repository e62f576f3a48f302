#include "notice/notice.h"

#include <cstring>
#include <string_view>

#include "door/core/door_info.h"
#include "door/core/door_init.h"
#include "door/input/display_file.h"
#include "door/input/get_key.h"
#include "door/output/door_output.h"
#include "notice/notice_decision.h"
#include "platform/call_log.h"
#include "platform/console.h"
#include "platform/dos.h"

namespace {

constexpr int kNoteRow = 23;              // the last row of the console window, above the bar
constexpr std::uint8_t kNoteAttr = 0x0C;  // light red on black
constexpr std::size_t kNoteColumns = 79;  // column 80 would scroll the window

// A set-up problem the sysop must fix, though the caller's screen stays as it is: into the call
// log (and onto standard error for a headless sysop), and on the local screen's last row above
// the status bar, cut to the row. The caller gets none of it.
void TellSysop(const char* text) {
  calllog::Warning({text});
  int x = crt::WhereX();
  int y = crt::WhereY();
  std::uint8_t attr = crt::TextAttr();
  crt::GotoXY(1, kNoteRow);
  crt::SetTextAttr(kNoteAttr);
  crt::ClrEol();
  std::string_view note(text);
  crt::Write("\xFE ");
  crt::Write(note.substr(0, note.size() < kNoteColumns - 2 ? note.size() : kNoteColumns - 2));
  crt::SetTextAttr(attr);
  crt::GotoXY(x, y);
}

// A notice file that the door cannot open shows nothing: the sysop is told.
void CheckNoticeFile(const char* name) {
  dos::TextFile f;
  dos::TextOpen(f, name);
  int error = dos::IoResult();
  if (error == 0) {
    dos::TextClose(f);
    dos::IoResult();
    return;
  }
  char text[400];
  NoticeFileProblem(name, error, dos::GetCurrentDir(), text, sizeof text);
  TellSysop(text);
}

}  // namespace

void NoticeProgram() {
  DoorInit();
  DoorClearScreen();
  door.doorName = "Quenlow v1.3";
  CheckErrorCorrection();
  calllog::LogCallEnd("normal end");
}

void CheckErrorCorrection() {
  NoticeDecision d = DecideNoticeInDetail();
  char problem[600];
  if (NoticeSetupProblem(d, problem, sizeof problem)) TellSysop(problem);
  if (d.choice == NoticeChoice::kNone) return;
  const char* file = NoticeFileName(d.choice);
  CheckNoticeFile(file);
  DisplayFile(file, false);
  WaitForEnter();
}

void WaitForEnter() {
  DoorColor(14, 0);
  DoorGotoXY(1, 22);
  DoorWrite("<ENTER>");
  GetKey();
  calllog::LogCallEnd("the caller's key");
}
