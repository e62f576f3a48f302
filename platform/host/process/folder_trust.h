// The folder of a path, for the checks of its owner and mode (the attach socket's folder, the node
// messages' folder: platform/host/attach/attach_folder.h).
#pragma once

#include <cstddef>

#include "platform/host/host_layer.h"

namespace quenlow::host {

// The folder that holds path's last entry ("." for a bare name, "/" for "/name"), into out.
void FolderOfPath(const char* path, char* out, std::size_t outSize);

}  // namespace quenlow::host
namespace host = quenlow::host;
