// The notice program: shows callers whose modem link is not error-correcting a notice and waits
// for a key.
#pragma once

// The whole program, from the door layer's start-up to its normal end.
void NoticeProgram();

// Decides and, when the caller needs it, shows the notice and waits for a key.
void CheckErrorCorrection();

// "<ENTER>" in yellow at the start of row 22, then one key from either side.
void WaitForEnter();
