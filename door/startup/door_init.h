// Start-up and shut-down of the door layer.
#pragma once

namespace quenlow::detail {
// Brings the door layer up before the door program's first statement: multitasker, exit hook,
// monochrome check, configuration and drop file, the nonstandard IRQ, the serial port, the time
// the caller entered, the 23-row text window and the status bar. Every failure ends the program.
void DoorInit();

// The exit hook: colour reset, serial port closed (DTR stays raised), status rows cleared.
// Runs once on every end after start-up began; never called directly.
void DoorExit();
}  // namespace quenlow::detail
using namespace quenlow::detail;
