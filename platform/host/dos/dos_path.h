// DOS file names on Linux: `\` and `/` both separate; a drive letter X: maps to the directory in
// DOOR_DRIVE_X (drive C defaults to /); a name without a drive starts at the current drive; names
// are matched without regard to case, component by component; a full name is cut to 79 bytes.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/host/dos/dos_layer.h"

namespace quenlow::dos {

constexpr std::size_t kHostPathMax = 4096;

// Writes the Linux path for a DOS name into out. False when the drive has no mapping or the
// result does not fit (the caller reports path not found).
bool MapPath(std::string_view dosName, char* out, std::size_t outSize);

// The drive a DOS name lies on (0 = A): its drive letter, else the current drive; -1 when the
// name starts with something that is no drive letter before its colon.
int DriveOfDosName(std::string_view dosName);

// The Linux directory a drive maps to (0 = A), or nullptr when it has none.
const char* DriveRoot(int drive);

// The drive the working directory lies on: the mapped drive whose directory holds it most
// closely; C when none does.
int DriveOfWorkingDirectory();

}  // namespace quenlow::dos
namespace dos = quenlow::dos;
