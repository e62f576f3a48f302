// The door program's process around the door's own code: the Linux side of start-up (the call
// log, signals, the sysop's terminal, the caller's lines) and then the door layer's.
#include <cstdint>
#include <cstring>

#include "door/core/startup_message.h"
#include "platform/call_log.h"
#include "platform/dos.h"
#include "platform/host/attach/sysop_attach.h"
#include "platform/host/console/terminal.h"
#include "platform/host/line/inherited_descriptors.h"
#include "platform/host/line/lines.h"
#include "platform/host/log/call_log_hooks.h"
#include "platform/host/process/machine_start.h"
#include "platform/host/process/signals.h"
#include "platform/host/process/startup_memory.h"
#include "platform/pc/uart16550.h"
#include "quenlow/run.h"
#include "quenlow/version.h"
#include "runtime/door_body.h"
#include "runtime/door_options.h"
#include "runtime/door_usage.h"

namespace quenlow {
namespace {

const DoorProgram* running = nullptr;
// The command line the door layer reads (the door's own options taken out), kept for the run.
DoorCommandLine commandLine;

// On a PC the sysop sets a serial card's interrupt line with a jumper and tells the door the
// same number on its command line. Here the card is the PC model's, so its "jumper" follows the
// command line: a nonstandard IRQ given there is the one every card raises (a line's own
// ",irq=N" setting is overridden). Numbers the door refuses are left for it to report.
void JumperCardsToTheCommandLineIrq() {
  if (dos::ParamCount() < 2) return;
  std::int32_t irq = 0;
  if (!dos::ParseWholeNumber(dos::ParamStr(2).view(), irq) || irq < 1 || irq > 15) return;
  for (int com = 1; com <= 4; ++com) pc::SetUartIrq(com, irq);
}

// A line the environment names that cannot be attached is a start-up report like any other:
// the console shows it, and the log and a headless sysop get it too.
void AttachLines() {
  Str255 problem;
  if (!host::AttachLinesFromEnvironment(problem)) StartupFailure({problem.view()});
}

void Program() {
  // The caller's lines come up first, so a `listen:` line waits for its caller before the door
  // starts; a line that names nothing usable ends the run with its message.
  if (calllog::ReportRefusedCallLog()) dos::Halt(0);
  if (!commandLine.undeclared.empty())
    StartupFailure({"ERROR: Unknown option '", commandLine.undeclared, "' (see --help)!"});
  AttachLines();
  JumperCardsToTheCommandLineIrq();
  RunDoorBody(*running);
}

// The last part of a path, for a door that gives no name of its own.
const char* NameFromPath(const char* path) {
  if (!path || !*path) return "door";
  const char* slash = std::strrchr(path, '/');
  return slash && slash[1] ? slash + 1 : path;
}

}  // namespace

const char* Version() {
  return QUENLOW_VERSION_STRING;
}

int RunDoor(int argc, char** argv, const DoorProgram& program) {
  // ---- Before the door opens any descriptor of its own ----------------------------------------
  // Nothing below this block has run yet: the descriptors are exactly as the host handed them
  // over. Whatever must see them so goes here.
  // Only what the host handed over can be a caller's line.
  host::NoteInheritedDescriptors();
  host::NoteStackStart();

  // ---- The door's own start-up -----------------------------------------------------------------
  host::StartMachine();
  if (PrintUsageOrVersion(argc, argv, program)) return 0;
  commandLine = TakeDoorOptions(argc, argv, program.options);
  dos::SetCommandLine(static_cast<int>(commandLine.args.size()), commandLine.args.data());
  calllog::SetReportName(program.name);
  // Before the terminal: the log's report of its own trouble is then drawn with the last picture.
  calllog::StartCallLog();
  // A SIGHUP is a hang-up as soon as a caller's line is named, before any line is attached.
  host::RouteHangUpsToLines();
  host::InstallSignalHandlers();
  host::UseSysopAttach();
  host::StartTerminal();
  dos::RegisterExecHooks(host::TerminalSuspend, host::TerminalResume);
  running = &program;
  return dos::RunDosProgram(Program);
}

int RunDoor(int argc, char** argv, void (*body)()) {
  static DoorProgram program{};  // outlives the run: the door reads it until the process ends
  program = DoorProgram{NameFromPath(argc > 0 ? argv[0] : nullptr), "0", body};
  return RunDoor(argc, argv, program);
}

}  // namespace quenlow
