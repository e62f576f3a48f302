// Messages between the nodes of one door, for doors whose callers share a world: which nodes of
// the door are online, a line of text to one node or to all, and the lines that arrive, taken
// during the door's waits (DoorReadKey gives DoorKeyKind::kMessage). A door that never asks for
// them has no socket and pays nothing. Nothing here allocates.
#pragma once

#include <quenlow/str255.h>

#include <cstdint>

// What follows is the kit library's exported interface (its internals are hidden).
#pragma GCC visibility push(default)

// The most nodes DoorListNodes gives.
inline constexpr int kDoorMaxListedNodes = 64;

// One node of this door online.
struct DoorNode {
  std::int16_t node = 0;   // its node number
  Str255 name;             // its caller's name, characters only (control bytes shown as \xNN)
  std::int64_t since = 0;  // when it started, in seconds since 1970 (UTC)
};

// A line another node sent.
struct DoorNodeMessage {
  std::int16_t fromNode = 0;  // the node that sent it
  Str255 text;                // its text, characters only: control bytes, ESC and DEL as \xNN
};

// Asks for node messages in folder (the door's nodes share it; DOOR_NODES, when set, wins). Best
// before DoorInit (or name the folder in DoorProgram::nodesFolder): DoorInit joins as the
// caller's node before it opens the line; called later, it joins at once. A folder that cannot
// be used, or a node number a running door of the same folder holds, is a start-up report that
// ends the door.
void DoorUseNodeMessages(const Str255& folder);

// True once DoorInit has joined the door's nodes.
bool DoorNodesJoined();

// The nodes online now, this one included, by number: at most max (<= kDoorMaxListedNodes) into
// nodes[0..n); returns n (0 when not joined).
int DoorListNodes(DoorNode* nodes, int max);

// Sends text (at most 255 bytes, code page 437) to node toNode, or to every other node online
// for 0. Never waits: a line for a node busy this moment goes in the door's next waits, in order
// (given up after two seconds). Returns how many nodes it went or is going to.
int DoorSendNodeMessage(std::int16_t toNode, const Str255& text);

// True when a message waits (DoorReadKey also tells with kMessage).
bool DoorNodeMessageWaiting();

// Takes the oldest waiting message into message; false when none waits. GetKey and
// WaitRemoteChar never take one: a message waits for this call.
bool DoorTakeNodeMessage(DoorNodeMessage& message);

// Messages dropped because this node's queue (32) was full when they arrived.
std::int32_t DoorNodeMessagesDropped();

#pragma GCC visibility pop
