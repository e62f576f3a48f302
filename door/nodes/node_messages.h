// Node messages as the door layer holds them (quenlow/nodes.h): the folder asked for, joined by
// DoorInit before the caller's line opens.
#pragma once

#include "quenlow/nodes.h"

namespace quenlow::detail {
// DoorInit: joins as door.nodeNumber with door.userName when the door asked (DOOR_NODES names
// the folder when set); a problem is a start-up report that ends the door.
void JoinNodesIfAsked();

// DoorReadKey, at each read: what arrived moves to the queue while it has room (the socket's own
// queue is small, and a door busy with keys must not make the other nodes' sends fail).
void FillNodeMessageQueue();

void ResetNodeMessagesForTest();
}  // namespace quenlow::detail
using namespace quenlow::detail;
