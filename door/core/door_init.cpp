#include "door/core/door_init.h"

#include "door/core/config.h"
#include "door/core/door_info.h"
#include "door/core/startup_message.h"
#include "door/multitask/multitask.h"
#include "door/output/door_output.h"
#include "door/output/status_line.h"
#include "door/serial/com.h"
#include "platform/call_log.h"
#include "platform/console.h"
#include "platform/dos.h"

namespace {

dos::ExitProc savedExitHook = nullptr;

void InstallExitHook() {
  savedExitHook = dos::GetExitProc();
  dos::SetExitProc(DoorExit);
}

// The second parameter, when there is one, is a nonstandard IRQ. Text that is not a whole
// number ("/L" among it) counts as 0 and is no error.
void TakeIrqParameter() {
  if (dos::ParamCount() < 2) return;
  std::int32_t value = 0;
  if (!dos::ParseWholeNumber(dos::ParamStr(2).view(), value)) value = 0;
  if (value < 0 || value > 15) StartupFailure({"ERROR: Invalid Nonstandard IRQ!"});
  door.irqOverride = static_cast<std::int16_t>(value);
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

void ResetDoorInitForTest() {
  savedExitHook = nullptr;
}
