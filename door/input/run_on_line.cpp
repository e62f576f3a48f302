// DoorRunOnLine: the door steps aside while a program has the caller's line. The door's thread
// waits for the program's end, the caller's going and the sysop's keys, and keeps the time limit.
#include "quenlow/run_on_line.h"

#include <cstring>

#include "door/core/call_clock.h"
#include "door/core/door_info.h"
#include "door/input/chat.h"
#include "door/input/dos_shell.h"
#include "door/input/get_key.h"
#include "door/output/kit_texts.h"
#include "platform/call_log.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/line_program.h"

namespace quenlow::detail {
namespace {

constexpr std::uint8_t kScanF9 = 0x43, kScanF10 = 0x44, kScanAltD = 0x20;

// The program's name for the sysop: argv[0]'s last path part.
const char* ShortName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// Ends the program, then the call, as its watchdog ends it.
[[noreturn]] void EndWith(EndCause cause, const Str255& message) {
  lineprog::Stop();
  lineprog::Finish();
  EndCall(cause, message);
}

// The sysop's keys while the program runs: F9 ends it and the call; F10 and Alt+D are kept for
// after it; every other key is dropped (the program has the caller's screen).
void SysopKeys(bool& chat, bool& shell) {
  while (crt::KeyPressed()) {
    if (crt::ReadKey() != 0) continue;
    std::uint8_t scan = static_cast<std::uint8_t>(crt::ReadKey());
    if (scan == kScanF9) {
      lineprog::Stop();
      lineprog::Finish();
      calllog::LogCallEnd("the sysop's F9");
      dos::Halt(0);
    }
    if (scan == kScanF10) chat = true;
    if (scan == kScanAltD) shell = true;
  }
}

// Whatever ends the door while the program runs (a halt unwinds through here) ends the program
// first and gives the line back; after the normal end it does nothing.
struct ProgramGuard {
  ~ProgramGuard() {
    lineprog::Stop();
    lineprog::Finish();
  }
};

}  // namespace
}  // namespace quenlow::detail
using namespace quenlow::detail;

int DoorRunOnLine(const char* const argv[]) {
  bool local = door.baudRate == 0 || door.comPort == 0;
  Str255 problem;
  const char* name = argv && argv[0] ? ShortName(argv[0]) : "";
  Str255 note("Running ");
  note.append(name);
  note.append(local ? "..." : " for the caller...");
  crt::Write("\r\n");
  crt::Write(note.view());
  crt::Write("\r\n");
  if (!lineprog::Start(local ? 0 : door.comPort, argv, problem)) {
    Str255 report("cannot run ");
    report.append(name);
    report.append(": ");
    report.append(problem);
    calllog::Warning({report.view()});
    crt::Write(report.view());
    crt::Write("\r\n");
    return -1;
  }
  ProgramGuard guard;
  bool chat = false, shell = false;
  int status = 0;
  while (!lineprog::Ended(status)) {
    if (lineprog::CallerGone()) EndWith(EndCause::kCarrierLost, kCarrierLost);
    if (TimeRemaining() < 1) EndWith(EndCause::kTimeUsedUp, Texts().timeUp);
    if (!local) SysopKeys(chat, shell);
    lineprog::Wait(1000);  // the time limit is looked at every second
  }
  status = lineprog::Finish();
  if (chat && !door.inChat) ChatMode();
  if (shell) DosShell();
  return status;
}
