// A remote caller on a port with no line behind it would be served to nobody and would hold the
// node until the inactivity watchdog: start-up refuses the call with a report that names the
// setting to make. doorinfo shows the same refusal, asking about the line it would find.
#pragma once

#include <cstdint>

#include "quenlow/str255.h"

namespace quenlow::detail {
// The refusal of the caller in the door information record: a remote caller (a port 1 to 4 and
// a rate above 0) whose port hasLine says has no line. report gets the door's start-up report,
// "ERROR: The caller is on COM2, which has no line: set DOOR_COM2 to the caller's line!" (for a
// DOOR32.SYS that names no descriptor, its handle too). hasLine is asked only about a remote
// caller's port. False, with report empty, when the call can go on.
bool MissingLineReport(bool (*hasLine)(std::int16_t port), Str255& report);

// Whether start-up gives COM port a line, decided without opening anything: DOOR_COMn names one
// (a setting that cannot be used is refused before this), or, for COM1, the DOOR32.SYS that was
// read names a descriptor (one that cannot be the line is refused as the file is read).
bool ComLineExpected(std::int16_t port);
}  // namespace quenlow::detail
using namespace quenlow::detail;
