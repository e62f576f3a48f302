// The descriptor a drop file handed over as the caller's line, for the checks that must never
// write to a caller (standard error for a headless sysop).
#pragma once

#include "platform/host/line/line_layer.h"
#include "platform/host/line/line_setting.h"

namespace quenlow::host {

// True when fd is the same socket, terminal or file as the inherited caller's line attached by
// platform::AttachInheritedLine. Safe to call at any time; false when none was attached.
// host::IsCallerLine asks it too: callers use that one check.
bool IsInheritedCallerLine(int fd);

// The setting the inherited line of COM com was attached with (as DOOR_COMn=fd:N would give it).
// False when COM com has no inherited line.
bool InheritedLineSetting(int com, LineSetting& out);

// Run with the descriptor a drop file hands over, before the line takes it: the sysop's terminal
// gives itself up when it is that terminal (host::StartTerminal registers
// host::TerminalGiveUpForCallerLine; the lines never call the terminal above them). Without one,
// nothing is given up.
// Filled in by: host::StartTerminal (platform/host/console/terminal.cpp).
void SetBeforeInheritedLine(bool (*giveUp)(int fd));

// Tests: forget the attached descriptor.
void ForgetInheritedLine();

}  // namespace quenlow::host
namespace host = quenlow::host;
