// The sysop's record of a call: the call log (DOOR_LOG=FILE, one line per event, shared by any
// number of nodes) and the start-up reports that a sysop without a console must still get.
// Texts given here are the door's own, in code page 437; the log and standard error get UTF-8.
// Nothing here ever writes to a caller's line, and nothing here stops the door: a log that cannot
// be opened or written is reported once, at the end of the run, and the door goes on.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace quenlow::calllog {

// The door program's start: opens the file DOOR_LOG names for appending (nothing is logged
// without it) and turns on the headless start-up reports on standard error. Before the door
// starts; again after ResetCallLogForTest.
void StartCallLog();

// The program's name, before each report on standard error ("wall: ..."; "quenlow" until set).
void SetReportName(std::string_view name);

// The node every later line names (the drop file's once it is read; 1 before that).
void SetLogNode(int node);

// The call has started: BBS type (or "local logon"), the caller's name, the rate, and the line
// behind COM com (0: none, a local call).
void LogCallStart(std::string_view bbsType, std::string_view callerName, std::int32_t rate,
                  int com);

// A start-up report, without its BELs and prefix: into the log, and onto standard error when no
// sysop console shows it (unless standard error is a caller's line).
void StartupReport(std::initializer_list<std::string_view> text);

// A problem that does not stop the door (the sysop should still fix it): into the log as
// "warning: ...", and onto standard error when no sysop console shows it.
void Warning(std::initializer_list<std::string_view> text);

// The call ends, and why. Only the first end of a run is logged.
void LogCallEnd(std::string_view cause);

// A line of the door program's own: "door: " and the text (code page 437). Not an end of the
// call; nothing without the log.
void LogDoorLine(std::string_view text);

// Tests: closes the log and forgets everything (the next StartCallLog reads DOOR_LOG again).
void ResetCallLogForTest();

}  // namespace quenlow::calllog
namespace calllog = quenlow::calllog;
