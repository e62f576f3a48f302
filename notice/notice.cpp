#include "notice/notice.h"

#include <cstring>
#include <string_view>

#include "door/core/door_info.h"
#include "door/input/display_file.h"
#include "door/input/get_key.h"
#include "door/output/door_output.h"
#include "notice/notice_decision.h"
#include "platform/call_log.h"
#include "platform/console.h"
#include "platform/dos.h"

namespace quenlow::detail {
namespace {

constexpr int kNoteRow = 23;              // the last row of the console window, above the bar
constexpr std::uint8_t kNoteAttr = 0x0C;  // light red on black
constexpr std::size_t kNoteColumns = 79;  // column 80 would scroll the window

// A set-up problem the sysop must fix, though the caller's screen stays as it is: into the call
// log (and onto standard error for a headless sysop) at once.
void LogProblem(const char* text) {
  calllog::Warning({text});
}

// The same problem on the local screen's last row above the status bar, cut to the row; the
// cursor and colour stay where the caller's picture has them. The caller gets none of it. The
// prompt of an ANSI caller goes to row 22; a plain caller's goes where the cursor is, which after
// a long notice is that last row: the report then takes the row above it.
void ShowProblem(const char* text) {
  int x = crt::WhereX();
  int y = crt::WhereY();
  std::uint8_t attr = crt::TextAttr();
  crt::GotoXY(1, !door.ansiGraphics && y == kNoteRow ? kNoteRow - 1 : kNoteRow);
  crt::SetTextAttr(kNoteAttr);
  crt::ClrEol();
  std::string_view note(text);
  crt::Write("\xFE ");
  crt::Write(note.substr(0, note.size() < kNoteColumns - 2 ? note.size() : kNoteColumns - 2));
  crt::SetTextAttr(attr);
  crt::GotoXY(x, y);
}

// A notice file that the door cannot open shows nothing: the problem goes into text (empty when
// the file opens).
void CheckNoticeFile(const char* name, char* text, std::size_t size) {
  text[0] = '\0';
  dos::TextFile f;
  dos::TextOpen(f, name);
  int error = dos::IoResult();
  if (error == 0) {
    dos::TextClose(f);
    dos::IoResult();
    return;
  }
  NoticeFileProblem(name, error, dos::LastOpenFailure(), dos::GetCurrentDir(), text, size);
}

// The decision, its reports and the notice; true when the caller got a notice to read. A frame
// of its own, never inlined: its buffers and the file display's are off the stack while the door
// waits for the key, which may be for the rest of the call.
[[gnu::noinline]] bool ShowNotice() {
  NoticeDecision d = DecideNoticeInDetail();
  char problem[1200];
  bool setupProblem = NoticeSetupProblem(d, problem, sizeof problem);
  if (setupProblem) LogProblem(problem);
  if (d.choice == NoticeChoice::kNone) {
    if (setupProblem) ShowProblem(problem);
    return false;
  }
  const char* file = NoticeFileName(d.choice);
  char fileProblem[900];
  CheckNoticeFile(file, fileProblem, sizeof fileProblem);
  if (fileProblem[0]) LogProblem(fileProblem);
  DisplayFile(file, false);
  // Shown after the notice, so that its lines do not scroll the report away; the later one on
  // the row (both are in the log).
  if (setupProblem) ShowProblem(problem);
  if (fileProblem[0]) ShowProblem(fileProblem);
  return true;
}

}  // namespace

void NoticeProgram() {
  DoorClearScreen();
  door.doorName = "Quenlow v1.3";
  CheckErrorCorrection();
}

void CheckErrorCorrection() {
  if (ShowNotice()) WaitForEnter();
}

void WaitForEnter() {
  DoorColor(14, 0);
  DoorGotoXY(1, 22);
  DoorWrite("<ENTER>");
  GetKey();
  calllog::LogCallEnd("the caller's key");
}
}  // namespace quenlow::detail
using namespace quenlow::detail;
