// Every header of the test support (platform/testing for the PC and its platform, testing/ for
// the door) includes this first. Test support is for tests, benchmarks and the door kit's test
// kit: no layer of the program includes it.
#pragma once

#if defined(QUENLOW_CLOCK_LAYER) || defined(QUENLOW_PC_LAYER) || defined(QUENLOW_HOST_LAYER) || \
    defined(QUENLOW_DOOR_LAYER)
#error "test support is for tests: no layer of the program includes platform/testing or testing/"
#endif
