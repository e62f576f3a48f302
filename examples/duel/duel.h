// The duel door: noughts and crosses between two callers on two nodes of the door, called by
// main through quenlow::RunDoor (node messages on).
#pragma once

// The lobby (who is online, the top ten), challenges, games, until the caller presses Q.
void Duel();
