#include "platform/host/process/machine_start.h"

#include <gtest/gtest.h>

#include "platform/hardware.h"
#include "platform/idle.h"
#include "platform/pc/idle_observer.h"

namespace {

int beforeWaitRuns = 0;
void CountBeforeWait() {
  ++beforeWaitRuns;
}

// Nothing but the start wires the machine: the PC model's waits reach the host's idle waits
// (their before-wait work runs) only once it has run, and the CGA card answers on the bus.
TEST(StartMachine, HandsThePcModelsWaitsToTheHostAndPutsTheCardOnTheBus) {
  idle::ResetForTest();
  idle::AddBeforeWait(CountBeforeWait);
  pc::SetIdleObserver({});
  beforeWaitRuns = 0;
  pc::ReportWait(0);
  EXPECT_EQ(beforeWaitRuns, 0);
  host::StartMachine();
  pc::ReportWait(0);
  EXPECT_EQ(beforeWaitRuns, 1);
  host::StartMachine();  // a second start changes nothing
  pc::ReportWait(0);
  EXPECT_EQ(beforeWaitRuns, 2);
  EXPECT_NE(pc::PortIn(0x3DA), 0xFF);  // the CGA status register, not an empty port
  idle::ResetForTest();
}

}  // namespace
