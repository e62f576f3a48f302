// The caller's lines on Linux: what sits behind COM1..COM4 of the PC model, chosen by the
// environment variables DOOR_COM1..DOOR_COM4 (their forms: platform/host/line/line_setting.h).
#pragma once

#include <string_view>

#include "platform/host/line/line_charset.h"
#include "platform/host/line/line_layer.h"
#include "platform/host/line/line_setting.h"
#include "quenlow/str255.h"

namespace quenlow::host {

// Reads DOOR_COM1..DOOR_COM4 and attaches a line to each port named; registers the flush before
// every idle wait and the final work that flushes and closes the lines. False with the reason in
// problem ("ERROR: DOOR_COM3: cannot open /dev/ttyS9: No such file or directory!") when a
// variable (DOOR_CHARSET and DOOR_TEXT too) names nothing usable; nothing is written anywhere,
// the caller reports it.
bool AttachLinesFromEnvironment(Str255& problem);

// The start-up check of DOOR_CHARSET, then DOOR_TEXT (AttachLinesFromEnvironment makes it, and
// doorinfo shows it): false with the door's refusal in problem ("ERROR: DOOR_TEXT: unknown text
// rule 'x' (...)") when one names nothing the door knows; charset: the character set named.
bool TextSettingsFromEnvironment(Charset& charset, Str255& problem);

// Attaches the line a setting names (the value of DOOR_COMn) to COM com. False with the reason in
// error when the setting names nothing usable.
bool AttachLine(int com, std::string_view setting, Str255& error);
// The same for a setting parsed already; text is the setting as the sysop wrote it (for errors).
bool AttachLine(int com, const LineSetting& setting, std::string_view text, Str255& error);

// The caller's character set for the lines attached from now on (DOOR_CHARSET, read by
// AttachLinesFromEnvironment; kAuto asks each caller's terminal as its line opens).
void SetLineCharset(Charset charset);

// Sends whatever the door has written (also done before each idle wait and every few ms).
void FlushLines();
// Sends what is pending (waiting at most a second for a slow caller), stops the line threads,
// closes the descriptors and takes the cards off the PC model. The final work of the program.
void CloseLines();

// SIGHUP while a caller's line is named in the environment or attached is the caller hanging
// up (HangUpLines), not the end; registers that and the lines' restore with the signal owner
// (platform/host/process/signals.h). Before the handlers are installed, so that a hang-up before
// the lines open is one too; AttachLinesFromEnvironment and AttachLine do it as well.
void RouteHangUpsToLines();

// The caller hung up (SIGHUP): every line drops carrier; a line attached later starts hung up.
// Safe in a signal handler.
void HangUpLines();
// True while a caller's line is attached. Safe in a signal handler.
bool LinesAttached();
// Gives a caller's terminal back its modes and descriptor flags (only async-signal-safe calls),
// for the handlers of fatal signals.
void RestoreLinesFromSignal();

// The line's descriptor for reading (-1 when COM com has no host line).
int LineFd(int com);

// Passes of the line threads' loops since start: each is one wake-up (tests of idle cost).
long LineThreadPasses();
// Output system calls made and bytes they sent since start (benchmarks).
long LineWriteCalls();
long LineBytesWritten();

}  // namespace quenlow::host
namespace host = quenlow::host;
