// Every header of platform/host/attach includes this. The Linux binding's folders run one way,
// from the ground up: process, line, console, log, attach, dos. A folder includes its own headers
// and those of the folders below it; a header of a folder above refuses it: each folder's sources
// are compiled with its QUENLOW_HOST_<FOLDER>_LAYER (platform/host/CMakeLists.txt), and
// tests/layers.cmake tries each refusal.
#pragma once

#include "platform/host/host_layer.h"

#if defined(QUENLOW_HOST_PROCESS_LAYER) || defined(QUENLOW_HOST_LINE_LAYER) || \
    defined(QUENLOW_HOST_CONSOLE_LAYER) || defined(QUENLOW_HOST_LOG_LAYER)
#error "platform/host/attach is above process, line, console and log: they never include it"
#endif
