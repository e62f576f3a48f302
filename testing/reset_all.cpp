#include "testing/reset_all.h"

#include "door/core/door_info.h"
#include "door/dropfiles/door32.h"
#include "door/input/line_input.h"
#include "door/multitask/multitask.h"
#include "door/serial/com.h"
#include "platform/call_log.h"
#include "platform/clock/clock.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/host/line/inherited_descriptors.h"
#include "platform/host/line/inherited_line_checks.h"
#include "platform/host/process/machine_start.h"
#include "platform/idle.h"
#include "platform/pc/machine.h"
#include "platform/testing/test_line.h"

namespace quenlow::testing_support {

void ResetAll() {
  DetachTestLines();
  ResetDoorInfo();
  ResetDoor32ForTest();
  calllog::ResetCallLogForTest();
  host::ForgetInheritedLine();
  host::ForgetInheritedDescriptorsForTest();
  dos::ResetDosForTest();
  idle::ResetForTest();
  pc::ResetMachineForTest();
  ComResetForTest();
  MultitaskResetForTest();
  ResetLineInputForTest();
  crt::ResetForTest();
  host::StartMachine();
  clockwork::UseManualClock(12, 0, 0);
}

}  // namespace quenlow::testing_support
