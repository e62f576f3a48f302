// Every header of platform/host includes this (those above process/ through their folder's
// <folder>_layer.h, which keeps the order of the binding's own folders). The Linux binding is for
// the programs' entry points, the tests and the host itself: the door and the notice program are
// written against platform/*.h only, and the PC model and the clock below it never reach up to it.
#pragma once

#ifdef QUENLOW_DOOR_LAYER
#error "the door layer is written against platform/*.h, never platform/host (the Linux binding)"
#endif
#ifdef QUENLOW_PC_LAYER
#error "the PC model is pure logic: it never includes platform/host (the Linux binding)"
#endif
#ifdef QUENLOW_CLOCK_LAYER
#error "the clock is below the PC model and the host: it never includes platform/host"
#endif
