// One set of signal handlers for the whole door; the parts register what each signal means.
#include "platform/host/process/signals.h"

#include <unistd.h>

#include <atomic>
#include <cstring>

#include "platform/host/process/startup_fault.h"

namespace quenlow::host {
namespace {

// Read by the handlers: written on the main flow before the count that publishes them.
constexpr int kMaxRestores = 8;
std::atomic<void (*)(int)> restores[kMaxRestores];
std::atomic<int> restoreCount{0};
std::atomic<bool (*)()> hangUpAction{nullptr};
std::atomic<void (*)()> resizeAction{nullptr};
bool installed = false;
// The dispositions of SIGINT and SIGQUIT while a program the door runs has the terminal.
struct sigaction beforeChildInt, beforeChildQuit;

void Install(int sig, void (*handler)(int), int flags) {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  sigaction(sig, &sa, nullptr);
}

// The restores, then death by the signal itself: the handler is left with the default action
// restored and the signal unblocked, so raise() ends the process at once.
void OnFatalSignal(int sig) {
  int n = restoreCount.load();
  for (int i = 0; i < n; ++i) restores[i].load()(sig);
  Install(sig, SIG_DFL, 0);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(sig);
  _exit(128 + sig);  // not reached: the default action of every signal handled here ends
}

void OnHangUp(int sig) {
  bool (*action)() = hangUpAction.load();
  if (action && action()) return;  // lost carrier: the door ends by itself
  OnFatalSignal(sig);
}

void OnResize(int) {
  void (*action)() = resizeAction.load();
  if (action) action();
}

constexpr int kFatalSignals[] = {SIGTERM, SIGINT, SIGQUIT, SIGSEGV,
                                 SIGABRT, SIGBUS, SIGFPE,  SIGILL};

}  // namespace

void AddSignalRestore(void (*restore)(int sig)) {
  int n = restoreCount.load();
  for (int i = 0; i < n; ++i)
    if (restores[i].load() == restore) return;
  if (n >= kMaxRestores) RegistrationPastCap("signal restores", kMaxRestores);
  restores[n].store(restore);
  restoreCount.store(n + 1);
}

void SetHangUpAction(bool (*hangUp)()) {
  hangUpAction.store(hangUp);
}

void SetResizeAction(void (*resize)()) {
  resizeAction.store(resize);
}

void InstallSignalHandlers() {
  if (installed) return;
  installed = true;
  Install(SIGPIPE, SIG_IGN, 0);
  // A write past the file-size limit (ulimit -f, LimitFSIZE=) fails with EFBIG, so a record is
  // taken back whole, the log notes its trouble and the terminal is put back, instead of the
  // signal's default death in the middle of a write.
  Install(SIGXFSZ, SIG_IGN, 0);
  Install(SIGWINCH, OnResize, SA_RESTART);
  // A door started with SIGHUP ignored (nohup) keeps it ignored: hang-ups still reach it as end
  // of file or EIO on the line.
  struct sigaction old;
  if (sigaction(SIGHUP, nullptr, &old) != 0 || old.sa_handler != SIG_IGN)
    Install(SIGHUP, OnHangUp, SA_RESTART);
  for (int sig : kFatalSignals) Install(sig, OnFatalSignal, 0);
}

sigset_t ProgramThreadSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGHUP, SIGTERM, SIGINT, SIGQUIT, SIGWINCH}) sigaddset(&set, sig);
  return set;
}

void BeginChildWait() {
  struct sigaction ignore;
  std::memset(&ignore, 0, sizeof ignore);
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &beforeChildInt);
  sigaction(SIGQUIT, &ignore, &beforeChildQuit);
}

void EndChildWait() {
  sigaction(SIGINT, &beforeChildInt, nullptr);
  sigaction(SIGQUIT, &beforeChildQuit, nullptr);
}

void SetChildSignalDispositions() {
  for (int sig : {SIGPIPE, SIGXFSZ, SIGINT, SIGTERM, SIGHUP, SIGQUIT}) Install(sig, SIG_DFL, 0);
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
    case SIGXFSZ:
      return "SIGXFSZ";
    default:
      return "signal";
  }
}

}  // namespace quenlow::host
