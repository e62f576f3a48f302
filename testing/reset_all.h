// Puts the whole door and its platform back to the state at program load, for tests: the door
// record, DOS services, idle waits, the PC model, the serial driver, the console, and the
// manual clock at 12:00:00.
#pragma once

#include "platform/testing/test_support_layer.h"

namespace testing_support {
void ResetAll();
}
