// quenlow: the door program a BBS starts for a caller.
#include "notice/notice.h"
#include "platform/dos.h"
#include "platform/host/lines.h"
#include "platform/host/terminal.h"

namespace {

void Program() {
  // The caller's lines come up first, so a `listen:` line waits for its caller before the door
  // starts; a line that names nothing usable ends the run with its message.
  if (!host::AttachLinesFromEnvironment()) dos::Halt(0);
  NoticeProgram();
}

}  // namespace

int main(int argc, char** argv) {
  dos::SetCommandLine(argc, argv);
  host::StartTerminal();
  dos::RegisterExecHooks(host::TerminalSuspend, host::TerminalResume);
  return dos::RunDosProgram(Program);
}
