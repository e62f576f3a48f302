// Whether a folder's entries can be changed by users other than the one that trusts it: the
// folder of an attach socket, for the door that listens there and the sysop that attaches.
#pragma once

#include <sys/types.h>

#include <cstddef>

#include "platform/host/host_layer.h"

namespace host {

// The folder that holds path's last entry ("." for a bare name, "/" for "/name"), into out.
void FolderOfPath(const char* path, char* out, std::size_t outSize);

// True when the folder at folder (stat follows links) is owned by owner or root and is not
// writable by every user, or is sticky (then every user's entries are their own). False with
// the reason, in words that name the folder, in why.
bool FolderIsSafe(const char* folder, uid_t owner, char* why, std::size_t whySize);

}  // namespace host
