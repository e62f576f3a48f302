// The caller most tests of the door's screens and keys talk to: a scripted line on COM1 and the
// door's record saying so, with the port open as the door's start-up leaves it.
#pragma once

#include <cstdint>

#include "door/core/door_info.h"
#include "door/serial/com.h"
#include "platform/testing/test_line.h"
#include "platform/testing/test_support_layer.h"

namespace quenlow::testing_support {

// After ResetAll: a scripted caller on COM1 (carrier and CTS on) at rate, with ANSI graphics or
// without; `door` names the port and rate, the port is open and set to rate 8N1, and what opening
// it sent is taken away, so the test sees only what comes after.
inline void CallerOnCom1(std::int32_t rate = 2400, bool ansi = true) {
  AttachTestLine(1);
  door.comPort = 1;
  door.baudRate = rate;
  door.ansiGraphics = ansi ? 1 : 0;
  ComOpen(1);
  ComSetup(rate, 8, 0, 1);
  TestLineTakeSent();
}

}  // namespace quenlow::testing_support
namespace testing_support = quenlow::testing_support;
