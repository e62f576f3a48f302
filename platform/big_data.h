// A big table or buffer that a door waiting at a prompt writes little or nothing of (a line's
// rings, screen images, the node messages' queues, the port bus's card table): placed after all
// other zero-filled data, so that the small variables a waiting door keeps writing share a few
// pages instead of one page beside each of these. A page nobody writes costs a door no memory.
#pragma once

// Zero-filled (or constructed at start-up from zeros) objects only: the section holds no data.
#define QUENLOW_BIG_DATA [[gnu::section(".lbss")]]
