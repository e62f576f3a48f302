// Shared by the DOS file services: opening a DOS name on Linux with the DOS error codes.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/dos.h"
#include "platform/host/dos/dos_layer.h"
#include "quenlow/str255.h"

namespace quenlow::dos {

// Opens the Linux file a DOS name maps to with open(2) flags; a directory is refused. On failure
// sets the pending code (2 not found, 3 path not found, 5 access denied) and returns -1.
int OpenDosFile(const Str255& dosName, int flags);
// The same checks for a Linux path given as it is (a name on the command line).
int OpenHostFile(const char* hostPath, int flags);
// For TextOpenCommandLineName's reports: the Linux path tried before the DOS name, and the path
// a failure shows.
void SetFirstTry(const std::string& hostPath);
void SetFailedPath(const std::string& hostPath);

void ResetBareLfFiles();

// What a file that is no regular file is, for reports: "a FIFO", "a character device", "a block
// device", "a socket", "a directory", "a symbolic link".
const char* KindOfFile(mode_t mode);

}  // namespace quenlow::dos
namespace dos = quenlow::dos;
