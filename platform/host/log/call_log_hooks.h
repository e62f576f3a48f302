// The call log's hooks for the platform's own ends: a fatal signal and the program end.
#pragma once

#include "platform/host/log/log_layer.h"

namespace quenlow::calllog {

// The end line for a fatal signal, from its handler: only async-signal-safe calls (the line's
// fixed part is formatted beforehand; the time is worked out from the clock and the offset from
// UTC taken at start).
void LogSignalEnd(int sig);

// The program has ended (the exit hooks ran): a run-time error is logged as the end, with its
// text; any other end not logged yet as an end without a known cause.
void LogProgramEnd(int runError, const char* runErrorText);

// A log DOOR_LOG names but the door refused to open (a symbolic link it may not follow, a path
// that is not a regular file, a FIFO or a character device): reported as a start-up report on
// the console and a headless sysop's standard error. True when there was one; the door then
// ends before it touches the caller's line.
bool ReportRefusedCallLog();

// An event of the sysop's attach socket (an attach, a detach, a refused peer), in plain ASCII:
// "sysop: " and the text. Not an end of the call.
void LogSysopEvent(const char* text);

}  // namespace quenlow::calllog
namespace calllog = quenlow::calllog;
