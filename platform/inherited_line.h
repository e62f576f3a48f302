// A caller's line that the BBS hands over as an open descriptor and names in its drop file
// (DOOR32.SYS), rather than one the sysop names in the environment (DOOR_COMn).
#pragma once

#include "quenlow/str255.h"

namespace quenlow::platform {

// True when the environment names the line of COM com (DOOR_COMn is set); that line wins over
// any descriptor a drop file names.
bool ComLineNamed(int com);

// What the sysop sets so that COM com gets a caller's line, for a report: "set DOOR_COM2 to the
// caller's line (only DOOR_COM1 is set)".
Str255 MissingLineAdvice(int com);

// Attaches the open descriptor fd as the caller's line on COM com, with telnet handled or as a
// plain byte stream. False with the reason in error (for people) when fd is not an open
// descriptor or cannot be the line.
bool AttachInheritedLine(int com, int fd, bool telnet, Str255& error);

}  // namespace quenlow::platform
namespace platform = quenlow::platform;
