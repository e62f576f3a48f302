// The PC model put together on this host, by a call at start and never by a static initialiser:
// an object no one references is left out of a link, and its initialiser with it.
#pragma once

#include "platform/host/host_layer.h"

namespace quenlow::host {

// The machine as it is at power-on, wired to the host: the CGA card's registers on the port bus
// (the card is in its slot) and the PC model's runs of polls and waits handed to the host's idle
// waits (pc::SetIdleObserver). Called by quenlow::RunDoor right after the note of the inherited
// descriptors, before anything else, and by testing_support::ResetAll; a second call changes
// nothing.
void StartMachine();

}  // namespace quenlow::host
namespace host = quenlow::host;

namespace quenlow::idle {
// The PC model's idle observer set to the host's waits (in platform/host/process/idle.cpp);
// host::StartMachine's part.
void StartObservingTheMachine();
}  // namespace quenlow::idle
namespace idle = quenlow::idle;
