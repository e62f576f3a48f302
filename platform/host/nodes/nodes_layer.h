// Every header of platform/host/nodes includes this. The Linux binding's folders run one way,
// from the ground up: process, line, console, log, attach, dos, nodes. A folder includes its own
// headers and those of the folders below it; a header of a folder above refuses it: each folder's
// sources are compiled with its QUENLOW_HOST_<FOLDER>_LAYER (platform/host/CMakeLists.txt), and
// tests/layers.cmake tries each refusal.
#pragma once

#include "platform/host/host_layer.h"

#if defined(QUENLOW_HOST_PROCESS_LAYER) || defined(QUENLOW_HOST_LINE_LAYER) || \
    defined(QUENLOW_HOST_CONSOLE_LAYER) || defined(QUENLOW_HOST_LOG_LAYER) ||  \
    defined(QUENLOW_HOST_ATTACH_LAYER) || defined(QUENLOW_HOST_DOS_LAYER)
#error "platform/host/nodes is the top of the Linux binding: no folder below includes it"
#endif
