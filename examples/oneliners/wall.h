// The one-liner wall: the door's whole program, called by main through quenlow::RunDoor.
#pragma once

// The file of the wall in the door's working directory, shared by every node.
inline constexpr const char* kWallFile = "ONELINER.TXT";

void OneLinerWall();
