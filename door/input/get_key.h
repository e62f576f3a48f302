// The door's one wait for a key (quenlow/input.h: GetKey) and the call's end that its watchdogs
// share with the rest of the door layer (door/input/end_cause.h: EndCall and its messages).
#pragma once

#include "door/input/end_cause.h"
#include "quenlow/input.h"
