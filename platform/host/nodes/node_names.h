// The names of a node's files in the folder the door's nodes share: N.node (the lock held for the
// node's life, with its caller's name and start time) and N.sock (its datagram socket).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/host/nodes/nodes_layer.h"

namespace quenlow::host {

inline constexpr std::int16_t kLowestNode = 1;
inline constexpr std::int16_t kHighestNode = 9999;

// "N.node" or "N.sock" for node into out.
void NodeFileName(std::int16_t node, const char* suffix, char* out, std::size_t outSize);
// The node a file name such as "12.node" (with the given suffix) names, 0 for any other name
// ("012.node", "0.node", "x.node", "12.node~").
std::int16_t NodeOfFileName(const char* name, const char* suffix);
// The node a sender's socket path names (its last part, "N.sock"), 0 for any other.
std::int16_t NodeOfSocketPath(const char* path, std::size_t length);

}  // namespace quenlow::host
namespace host = quenlow::host;
