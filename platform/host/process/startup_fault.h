// A fault of the program's own set-up, found while it starts: more hooks registered than a fixed
// table holds. It is never dropped quietly (a dropped flush or restore would show only later, as
// lost output or a terminal left raw); the program says so on standard error and aborts.
#pragma once

#include "platform/host/host_layer.h"

namespace quenlow::host {

// Writes "quenlow: start-up fault: more than CAP WHAT registered" to standard error and aborts
// (the handlers of fatal signals put the terminals back first).
[[noreturn]] void RegistrationPastCap(const char* what, int cap);

}  // namespace quenlow::host
namespace host = quenlow::host;
