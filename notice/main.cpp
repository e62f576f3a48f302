// quenlow: the door program a BBS starts for a caller.
#include "door/core/startup_message.h"
#include "notice/notice.h"
#include "notice/usage.h"
#include "platform/call_log.h"
#include "platform/dos.h"
#include "platform/host/lines.h"
#include "platform/host/signals.h"
#include "platform/host/terminal.h"
#include "platform/pc/uart16550.h"

namespace {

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

// A line the environment names that cannot be attached is a start-up report like any other, so
// the log and a headless sysop get it too.
void AttachLines() {
  Str255 problem;
  if (!host::AttachLinesFromEnvironment(problem)) StartupFailure({problem.view()});
}

void Program() {
  // The caller's lines come up first, so a `listen:` line waits for its caller before the door
  // starts; a line that names nothing usable ends the run with its message.
  AttachLines();
  JumperCardsToTheCommandLineIrq();
  NoticeProgram();
}

}  // namespace

int main(int argc, char** argv) {
  if (PrintUsageOrVersion(argc, argv)) return 0;
  dos::SetCommandLine(argc, argv);
  // Before the terminal: the log's report of its own trouble is then drawn with the last picture.
  calllog::StartCallLog();
  host::InstallSignalHandlers();
  host::StartTerminal();
  dos::RegisterExecHooks(host::TerminalSuspend, host::TerminalResume);
  return dos::RunDosProgram(Program);
}
