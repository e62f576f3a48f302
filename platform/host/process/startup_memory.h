// Memory that only the door's start-up used, given back to the system once the door first waits
// for long: with thousands of doors waiting at their prompts, every page a door holds counts.
#pragma once

namespace quenlow::host {

// Notes where the stack starts, called first thing by quenlow::RunDoor. Only on the process's
// main thread (elsewhere, and when never called, nothing is given back).
void NoteStackStart();
// Start-up is over (the door's own code begins): the next wait that blocks for a second or more
// gives back the stack's pages below the waiting frame and the heap's free pages, once.
void StartupIsOver();
// Called by the idle wait before it blocks for waitMs.
void BeforeLongWait(int waitMs);

// No stack start noted, nothing armed.
void ResetStartupMemoryForTest();

}  // namespace quenlow::host
namespace host = quenlow::host;
