// The door part of a door program's run, shared by RunDoor and the test kit's runs: the door
// layer's start-up, the door's own code and its normal end.
#pragma once

#include "quenlow/run.h"

namespace quenlow {

// Names the door on the status bar, runs DoorInit and the body, and logs the normal end when
// the body returns. Inside a DOS program run (its exit hook then runs DoorExit).
void RunDoorBody(const DoorProgram& program);

}  // namespace quenlow
