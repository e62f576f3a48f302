// Every host-facing header of platform/pc includes this first: what the model offers its host
// (the bus, the UART's line edge, the screen's observers). The door and the notice program see
// the PC only through platform/*.h (hardware.h, console.h), as a DOS program sees a PC.
#pragma once

#ifdef QUENLOW_DOOR_LAYER
#error "the door layer is written against platform/*.h, never the PC model's host-facing headers"
#endif
#ifdef QUENLOW_CLOCK_LAYER
#error "the clock is below the PC model: it never includes platform/pc"
#endif
