// Messages between the nodes of one door: each node of a door that asks for them binds one
// datagram socket in a folder the door's nodes share and holds a lock on its own node file for its
// life, so the others see it online for exactly as long as it runs (kill -9 included). Lines of
// text go to one node or to all; the ones that arrive wait in a small fixed queue, taken in the
// door's waits. Nothing here allocates after Join.
#pragma once

#include <cstddef>
#include <cstdint>

#include "quenlow/str255.h"

namespace quenlow::nodes {

// The most nodes a listing holds, and the messages that may wait to be taken.
inline constexpr int kMaxListed = 64;
inline constexpr int kQueueSize = 32;
inline constexpr int kMaxText = 255;

// One node online: its number, its caller's name (as that node wrote it) and since when.
struct NodeEntry {
  std::int16_t node = 0;
  std::int64_t sinceUnix = 0;  // seconds since 1970 (UTC)
  Str255 name;
};

// A message taken: the node it came from (by the socket it was sent from) and its bytes as sent.
struct NodeMessage {
  std::int16_t fromNode = 0;
  std::uint8_t length = 0;
  std::uint8_t text[kMaxText] = {};
};

// Joins as node in folder (made 0700 when missing; it must belong to the door's user or root and
// not be writable by every user): locks folder/N.node, binds folder/N.sock, writes the node's
// name and start time, and puts the socket in the idle wait. False with the reason in why (the
// node already taken by a running door among them); nothing is left open then.
bool Join(const char* folder, std::int16_t node, const Str255& name, char* why,
          std::size_t whySize);
bool Joined();
// The node joined as (0: none).
std::int16_t OwnNode();

// The nodes online now (this one included), by number, at most max (<= kMaxListed) into out;
// returns how many.
int List(NodeEntry* out, int max);

// Sends length bytes (at most kMaxText) to node toNode, or to every other node online for 0.
// Never blocks: a line for a node whose socket is full waits in a fixed outbox (64 lines) and goes
// in the waits after, in order; given up after two seconds (Unsent). Returns how many nodes it
// went or is going to (a node missed when the outbox is full).
int Send(std::int16_t toNode, const std::uint8_t* text, int length);

// Reads at most a queue's worth of what arrived: into the queue while it has room, the rest
// dropped. The idle wait runs it when the socket is ready.
void Receive();
// Reads what arrived into the queue's room only, dropping nothing: the door's key reads call it,
// so that the socket's own small queue (ten datagrams, as the kernel keeps them) does not fill
// while the door is busy with its caller's keys.
void FillQueue();
// True when a message waits to be taken (reads the socket when the queue is empty).
bool MessageWaiting();
// Takes the oldest waiting message; false when none waits.
bool TakeMessage(NodeMessage& out);
// Messages that arrived while the queue was full, dropped; and datagrams refused (a peer of
// another user, an unnamed or foreign sender, a text too long).
long Dropped();
long Refused();
long Unsent();

// Leaves: removes the socket's file, closes it and lets the node file's lock go. Safe to call
// again; run at the program's end.
void Leave();

// True when no line waits to go.
bool OutboxEmpty();
// Tests: how long a line may wait for its node (< 0: the two seconds).
void SetOutboxPatienceForTest(std::int64_t ns);
void ResetForTest();

}  // namespace quenlow::nodes
namespace nodes = quenlow::nodes;
