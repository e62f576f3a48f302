// One set of signal handlers for the whole door, routed by role.
#include "platform/host/process/signals.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "platform/host/call_log.h"
#include "platform/host/console/terminal.h"
#include "platform/host/line/line_setting.h"
#include "platform/host/line/lines.h"

namespace host {
namespace {

volatile sig_atomic_t callerExpected = 0;  // read by the handlers: taken on the main flow

// Terminals back as they were, then die by the signal itself: the handler is left with the
// default action restored and the signal unblocked, so raise() ends the process at once.
void OnFatalSignal(int sig) {
  calllog::LogSignalEnd(sig);
  TerminalRestoreFromSignal();
  RestoreLinesFromSignal();
  struct sigaction dfl;
  std::memset(&dfl, 0, sizeof dfl);
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(sig);
  _exit(128 + sig);  // not reached: the default action of every signal handled here ends
}

void OnHangUp(int sig) {
  if (callerExpected || LinesAttached()) {
    HangUpLines();  // lost carrier: the door ends by itself, hooks run, terminals put back
    return;
  }
  OnFatalSignal(sig);
}

void OnResize(int) {
  TerminalNoteResize();
}

void Install(int sig, void (*handler)(int), int flags) {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  sigaction(sig, &sa, nullptr);
}

}  // namespace

void InstallSignalHandlers() {
  callerExpected = AnyCallerLine() ? 1 : 0;
  Install(SIGPIPE, SIG_IGN, 0);
  Install(SIGWINCH, OnResize, SA_RESTART);
  // A door started with SIGHUP ignored (nohup) keeps it ignored: hang-ups still reach it as end
  // of file or EIO on the line.
  struct sigaction old;
  if (sigaction(SIGHUP, nullptr, &old) != 0 || old.sa_handler != SIG_IGN)
    Install(SIGHUP, OnHangUp, SA_RESTART);
  for (int sig : {SIGTERM, SIGINT, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL})
    Install(sig, OnFatalSignal, 0);
}

const char* SignalName(int sig) {
  switch (sig) {
    case SIGHUP:
      return "SIGHUP";
    case SIGINT:
      return "SIGINT";
    case SIGQUIT:
      return "SIGQUIT";
    case SIGILL:
      return "SIGILL";
    case SIGABRT:
      return "SIGABRT";
    case SIGBUS:
      return "SIGBUS";
    case SIGFPE:
      return "SIGFPE";
    case SIGSEGV:
      return "SIGSEGV";
    case SIGPIPE:
      return "SIGPIPE";
    case SIGTERM:
      return "SIGTERM";
    default:
      return "signal";
  }
}

}  // namespace host
