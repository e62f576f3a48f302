// Where an attach socket may be: the one rule both ends of the socket check, the door before it
// listens and quenlow-attach before it connects.
#pragma once

#include <sys/types.h>

#include <cstddef>

#include "platform/host/attach/attach_layer.h"

namespace quenlow::host {

// What the door's --help, its man page and its reports say the folder must be.
inline constexpr char kAttachFolderFix[] =
    "use the node's folder, or /run/quenlow made by the sysop for the door's user";

// True when the folder at folder (stat follows links) may hold the attach socket of a door run
// by owner: it belongs to owner or root and is not writable by every user, sticky or not (in a
// sticky folder such as /tmp anyone may take the path first). With otherUsers (root attaching
// to another user's door), it must belong to owner itself and be writable by nobody else. False
// with the reason, naming the folder and the fix, in why.
bool AttachFolderIsSafe(const char* folder, uid_t owner, bool otherUsers, char* why,
                        std::size_t whySize);

}  // namespace quenlow::host
namespace host = quenlow::host;
