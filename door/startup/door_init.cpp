#include "door/startup/door_init.h"

#include "door/core/door_info.h"
#include "door/core/startup_message.h"
#include "door/core/upper_string.h"
#include "door/multitask/multitask.h"
#include "door/nodes/node_messages.h"
#include "door/output/door_output.h"
#include "door/output/status_line.h"
#include "door/serial/com.h"
#include "door/startup/config.h"
#include "door/startup/missing_line.h"
#include "platform/call_log.h"
#include "platform/console.h"
#include "platform/dos.h"

namespace quenlow::detail {
namespace {

dos::ExitProc savedExitHook = nullptr;

void InstallExitHook() {
  savedExitHook = dos::GetExitProc();
  dos::SetExitProc(DoorExit);
}

// A whole number in form (sign, then decimal digits or $ and hexadecimal digits), whatever its
// size: such a text beyond 32 bits is a number out of range, not a word.
bool HasNumberForm(std::string_view text) {
  std::size_t i = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
  bool hex = i < text.size() && text[i] == '$';
  if (hex) ++i;
  if (i >= text.size()) return false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    bool digit =
        (c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
    if (!digit) return false;
  }
  return true;
}

// The second parameter, when there is one, is "/L" (a local logon, IRQ 0) or a nonstandard IRQ
// 0 to 15. A word there reads as IRQ 0, the port's standard one, with nothing on the screen (the
// call log notes it); a number outside 0 to 15, however long, is refused before a port is
// touched.
void TakeIrqParameter() {
  if (dos::ParamCount() < 2) return;
  Str255 text = dos::ParamStr(2);
  if (UpperString(text) == "/L") return;
  std::int32_t value = 0;
  if (!dos::ParseWholeNumber(text.view(), value)) {
    if (HasNumberForm(text.view())) StartupFailure({"ERROR: Invalid Nonstandard IRQ!"});
    calllog::Warning({"parameter 2 '", text.view(), "' is not a number: the standard IRQ"});
    value = 0;
  }
  if (value < 0 || value > 15) StartupFailure({"ERROR: Invalid Nonstandard IRQ!"});
  door.irqOverride = static_cast<std::int16_t>(value);
}

// A remote caller on a port with no line: the door does not start (a rate of 0 is a local call
// on any port). The port has a line when a card answers there.
void RefuseRemoteCallerWithoutLine() {
  Str255 report;
  if (MissingLineReport(ComPortPresent, report)) StartupFailure({report.view()});
}

void DeriveFirstName() {
  std::string_view name = door.userName.view();
  std::size_t space = name.find(' ');
  door.firstName = Str255(space == std::string_view::npos ? name : name.substr(0, space));
}

}  // namespace

void DoorInit() {
  door.multitasker = DetectMultitasker();
  InstallExitHook();
  if (crt::LastMode() == 7) door.videoSegment = 0xB000;
  ReadConfig();
  DeriveFirstName();
  TakeIrqParameter();
  RefuseRemoteCallerWithoutLine();
  JoinNodesIfAsked();  // a node already taken ends the door before the line opens
  ComOpen(door.comPort);
  ComSetup(door.lockedBaud != 0 ? door.lockedBaud : door.baudRate, 8, 0, 1);
  InstallExitHook();  // DoorExit is installed already, so it now saves itself
  dos::TimeOfDay now = dos::GetTime();
  door.timeOn = TimeOn{now.hour, now.minute, now.second};
  crt::SetCheckSnow(false);
  crt::SetTextAttr(7);
  crt::ClrScr();
  crt::Window(1, 1, 80, 23);
  DrawStatusLine(true);
  calllog::SetLogNode(door.nodeNumber);
  calllog::LogCallStart(ConfiguredBbsType(), door.userName.view(), door.baudRate, door.comPort);
}

void DoorExit() {
  dos::SetExitProc(savedExitHook);
  DoorColor(7, 0);
  ComClose();
  crt::SetTextAttr(7);
  crt::Window(1, 24, 80, 25);
  crt::ClrScr();
  dos::SetExitProc(nullptr);
}
}  // namespace quenlow::detail
using namespace quenlow::detail;
