// Node messages as the door layer holds them (quenlow/nodes.h): the folder asked for, joined by
// DoorInit before the caller's line opens.
#pragma once

#include "quenlow/nodes.h"

// DoorInit: joins as door.nodeNumber with door.userName when the door asked (DOOR_NODES names
// the folder when set); a problem is a start-up report that ends the door.
void JoinNodesIfAsked();

void ResetNodeMessagesForTest();
