// Finding out while the call is on whether the caller's terminal understands ANSI sequences:
// DetectAnsi and WaitRemoteChar (quenlow/input.h).
#pragma once

#include "quenlow/input.h"
