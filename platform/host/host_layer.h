// Every header of platform/host includes this first. The Linux binding is for the programs'
// entry points, the tests and the host itself: the door and the notice program are written
// against platform/*.h only, and the PC model is pure logic that the host binds.
#pragma once

#ifdef QUENLOW_DOOR_LAYER
#error "the door layer is written against platform/*.h, never platform/host (the Linux binding)"
#endif
#ifdef QUENLOW_PC_LAYER
#error "the PC model is pure logic: it never includes platform/host (the Linux binding)"
#endif
