// Every header of platform/host/line includes this. The Linux binding's folders run one way,
// from the ground up: process, line, console, log, attach, dos. A folder includes its own headers
// and those of the folders below it; a header of a folder above refuses it: each folder's sources
// are compiled with its QUENLOW_HOST_<FOLDER>_LAYER (platform/host/CMakeLists.txt), and
// tests/layers.cmake tries each refusal.
#pragma once

#include "platform/host/host_layer.h"

#ifdef QUENLOW_HOST_PROCESS_LAYER
#error "platform/host/line is above process: signals, waits and writes never include it"
#endif
