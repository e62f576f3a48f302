// The folder that holds a path's last entry, whose owner and mode the attach socket and the node
// messages check (platform/host/attach/attach_folder.cpp).
#include "platform/host/process/folder_trust.h"

#include <cstdio>
#include <cstring>

namespace quenlow::host {

void FolderOfPath(const char* path, char* out, std::size_t outSize) {
  std::size_t end = std::strlen(path);
  while (end > 1 && path[end - 1] == '/') --end;  // "dir/": the entry is dir
  std::size_t slash = end;
  while (slash > 0 && path[slash - 1] != '/') --slash;  // the start of the entry's name
  std::size_t len = slash;
  while (len > 1 && path[len - 1] == '/') --len;  // "/a//b": the folder is "/a"; "/b": "/"
  if (len == 0) {
    std::snprintf(out, outSize, ".");
    return;
  }
  std::snprintf(out, outSize, "%.*s", static_cast<int>(len), path);
}

}  // namespace quenlow::host
