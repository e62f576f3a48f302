// Puts the whole door and its platform back to the state at program load, for tests: the door
// record, DOS services, idle waits, the PC model, the serial driver, the console, and the
// manual clock at 12:00:00.
#pragma once

#include "platform/testing/test_support_layer.h"

namespace quenlow::testing_support {
void ResetAll();
}  // namespace quenlow::testing_support
namespace testing_support = quenlow::testing_support;
