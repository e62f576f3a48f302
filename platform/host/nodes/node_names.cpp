#include "platform/host/nodes/node_names.h"

#include <cstdio>
#include <cstring>

namespace quenlow::host {

void NodeFileName(std::int16_t node, const char* suffix, char* out, std::size_t outSize) {
  std::snprintf(out, outSize, "%d.%s", static_cast<int>(node), suffix);
}

std::int16_t NodeOfFileName(const char* name, const char* suffix) {
  if (name[0] < '1' || name[0] > '9') return 0;  // one spelling per node: no leading zero
  int value = 0;
  int i = 0;
  for (; name[i] >= '0' && name[i] <= '9'; ++i) {
    value = value * 10 + (name[i] - '0');
    if (value > kHighestNode) return 0;
  }
  if (name[i] != '.' || std::strcmp(name + i + 1, suffix) != 0) return 0;
  return static_cast<std::int16_t>(value);
}

std::int16_t NodeOfSocketPath(const char* path, std::size_t length) {
  char last[32];
  std::size_t start = length;
  while (start > 0 && path[start - 1] != '/') --start;
  std::size_t n = length - start;
  if (n == 0 || n >= sizeof last) return 0;
  std::memcpy(last, path + start, n);
  last[n] = '\0';
  return NodeOfFileName(last, "sock");
}

}  // namespace quenlow::host
