// The notice program: shows callers whose modem link is not error-correcting a notice and waits
// for a key.
#pragma once

namespace quenlow::detail {
// The door program's own code, run once the door layer has started (quenlow::RunDoor).
void NoticeProgram();

// Decides and, when the caller needs it, shows the notice and waits for a key.
void CheckErrorCorrection();

// "<ENTER>" in yellow at the start of row 22, then one key from either side.
void WaitForEnter();
}  // namespace quenlow::detail
using namespace quenlow::detail;
