// The sysop's terminal on Linux: raw mode, drawing, keys, and the restore on every end.
// Everything runs on the main flow (the console's key test pumps the keyboard and draws when a
// drawing is due); only the signal handlers run elsewhere, and they touch only what
// TerminalRestoreFromSignal needs.
#include "platform/host/terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/console.h"
#include "platform/dos.h"
#include "platform/host/lines.h"
#include "platform/host/terminal_keys.h"
#include "platform/host/terminal_render.h"
#include "platform/idle.h"
#include "platform/pc/screen.h"

namespace host {
namespace {

// At most this often while output streams; at once before the door waits for input.
constexpr std::int64_t kDrawIntervalNs = 33'000'000;
constexpr std::int64_t kBellIntervalNs = 250'000'000;

int outFd = -1;
int inFd = -1;
bool ownInFd = false;              // opened /dev/tty ourselves
volatile sig_atomic_t rawSet = 0;  // read by the signal handlers too
bool suspended = false;
termios savedModes;
int termRows = 25, termCols = 80;

Frame frames[2];
int lastFrame = 0;
RenderOutput render;
std::int64_t lastDrawNs = 0;
std::uint32_t bellsSeen = 0;
std::int64_t lastBellNs = 0;
KeyDecoder keys;

// What the signal handlers use. The restore text is built on the main flow into the buffer not
// in use and then published by its index.
volatile sig_atomic_t restorePending = 0;  // the terminal is ours and not yet put back
volatile sig_atomic_t resized = 0;
char restoreText[2][64];
volatile sig_atomic_t restoreLen[2] = {0, 0};
volatile sig_atomic_t restoreIndex = 0;
int signalOutFd = -1, signalInFd = -1;

std::int64_t NowNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void WriteAll(int fd, const char* p, std::size_t n) {
  while (n > 0 && fd >= 0) {
    ssize_t w = write(fd, p, n);
    if (w > 0) {
      p += w;
      n -= static_cast<std::size_t>(w);
    } else if (w < 0 && errno == EINTR) {
      continue;
    } else if (w < 0 && errno == EAGAIN) {
      usleep(1000);
    } else {
      return;
    }
  }
}

// The text that puts the terminal back: plain colours, cursor shown, below the drawn screen.
void BuildRestoreText() {
  int next = 1 - restoreIndex;
  int rows = termRows < 25 ? termRows : 25;
  int n = std::snprintf(restoreText[next], sizeof restoreText[next],
                        "\x1b[0m\x1b[?25h\x1b[%d;1H\r\n", rows < 1 ? 1 : rows);
  restoreLen[next] = n;
  restoreIndex = next;
}

void ReadTerminalSize() {
  winsize ws{};
  if (outFd >= 0 && ioctl(outFd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    termRows = ws.ws_row;
    termCols = ws.ws_col;
  } else {
    termRows = 25;
    termCols = 80;
  }
  BuildRestoreText();
}

void SetRawMode() {
  if (inFd < 0) return;
  termios raw = savedModes;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 0;  // reads never block: the console polls
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(inFd, TCSANOW, &raw) == 0) rawSet = 1;
}

void PutModesBack() {
  if (rawSet) tcsetattr(inFd, TCSANOW, &savedModes);
  rawSet = 0;
}

void OnResize(int) {
  resized = 1;
}

// SIGTERM, SIGINT, SIGHUP and the crashes: put the terminal back, then end as the signal would.
void OnFatalSignal(int sig) {
  TerminalRestoreFromSignal();
  signal(sig, SIG_DFL);
  raise(sig);
  _exit(128 + sig);
}

bool callerOnStdio = false;

// SIGHUP: with the caller on standard input and output it is the caller hanging up, which the
// door meets as lost carrier (and ends by itself, putting the terminal back); otherwise the
// sysop's terminal went away or the door is told to end.
void OnHangUp(int sig) {
  if (callerOnStdio) {
    HangUpLines();
    return;
  }
  OnFatalSignal(sig);
}

void InstallSignalHandlers() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = OnResize;
  sa.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &sa, nullptr);

  sa.sa_handler = OnFatalSignal;
  sa.sa_flags = 0;
  for (int sig : {SIGTERM, SIGINT, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL}) {
    sigaction(sig, &sa, nullptr);
  }
  // SIGHUP: taken only if nobody has it yet; the caller's lines leave it to this handler.
  struct sigaction old;
  if (sigaction(SIGHUP, nullptr, &old) == 0 &&
      (old.sa_handler == SIG_DFL || old.sa_handler == OnHangUp)) {
    sa.sa_handler = OnHangUp;
    sa.sa_flags = SA_RESTART;
    sigaction(SIGHUP, &sa, nullptr);
  }
}

bool CallerOnStdio() {
  for (const char* name : {"DOOR_COM1", "DOOR_COM2", "DOOR_COM3", "DOOR_COM4"}) {
    const char* v = std::getenv(name);
    if (v && std::strcmp(v, "stdio") == 0) return true;
  }
  return false;
}

void PushPcKeys(const PcKeys& k) {
  for (int i = 0; i < k.size; ++i) {
    if (k.bytes[i] == 0 && i + 1 < k.size) {
      crt::PushExtendedKey(k.bytes[++i]);
    } else {
      crt::PushKey(k.bytes[i]);
    }
  }
}

void Draw(bool force);

void ReadKeys() {
  if (inFd < 0 || suspended) return;
  std::uint8_t buf[64];
  for (;;) {
    ssize_t n = read(inFd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) {
      // The terminal is gone (hung up): no more keys, nothing more to draw on.
      idle::RemoveFd(inFd);
      inFd = -1;
      crt::SetKeyboardEnded(true);
      return;
    }
    if (n <= 0) break;
    std::int64_t now = NowNs();
    for (ssize_t i = 0; i < n; ++i) {
      PcKeys k;
      DecodeKeyByte(keys, buf[i], now, k);
      PushPcKeys(k);
    }
  }
  PcKeys k;
  DecodeKeyTimeout(keys, NowNs(), k);
  PushPcKeys(k);
}

void Pump() {
  ReadKeys();
  Draw(false);
}

void Draw(bool force) {
  if (outFd < 0 || suspended) return;
  std::int64_t now = NowNs();
  if (!force && now - lastDrawNs < kDrawIntervalNs) return;
  if (!pc::DisplayEnabled()) return;  // the program blanked the display for a moment
  lastDrawNs = now;
  if (resized) {
    resized = 0;
    ReadTerminalSize();
    frames[lastFrame].drawn = false;
  }
  const Frame& last = frames[lastFrame];
  Frame& next = frames[1 - lastFrame];
  ComposeFrame(pc::DisplayMemory(), pc::CursorRow(), pc::CursorColumn(), pc::CursorVisible(),
               termRows, termCols, next);
  RenderDiff(last, next, render);
  WriteAll(outFd, render.bytes, render.size);
  lastFrame = 1 - lastFrame;

  std::uint32_t bells = pc::BellCount();
  if (bells != bellsSeen) {
    bellsSeen = bells;
    if (now - lastBellNs >= kBellIntervalNs) {
      lastBellNs = now;
      WriteAll(outFd, "\a", 1);
    }
  }
}

void DrawBeforeWait() {
  ReadKeys();
  Draw(true);
}

void DrawWhileWriting() {
  Draw(false);
}

void StopAtExit() {
  StopTerminal();
}

}  // namespace

void StartTerminal() {
  if (outFd >= 0) return;
  pc::AttachCgaRegisters();
  int out = -1, in = -1;
  callerOnStdio = CallerOnStdio();
  if (callerOnStdio) {
    int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty >= 0) {
      out = in = tty;
      ownInFd = true;
    }
  } else if (isatty(STDOUT_FILENO)) {
    out = STDOUT_FILENO;
    if (isatty(STDIN_FILENO)) {
      in = STDIN_FILENO;
    } else {
      in = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
      ownInFd = in >= 0;
    }
  }
  if (out < 0) {
    crt::SetKeyboardEnded(true);  // headless: no keyboard will ever type
    return;
  }
  outFd = out;
  inFd = in;
  if (inFd < 0) crt::SetKeyboardEnded(true);
  if (inFd >= 0 && tcgetattr(inFd, &savedModes) == 0) SetRawMode();
  ReadTerminalSize();
  signalOutFd = outFd;
  signalInFd = inFd;
  restorePending = 1;
  InstallSignalHandlers();

  // Room for the door's screen: what the terminal showed scrolls up into its history.
  char room[32];
  int n = std::snprintf(room, sizeof room, "\x1b[%d;1H", termRows);
  WriteAll(outFd, room, static_cast<std::size_t>(n));
  for (int i = 0; i < (termRows < 25 ? termRows : 25); ++i) WriteAll(outFd, "\n", 1);
  frames[0].drawn = frames[1].drawn = false;

  if (inFd >= 0) idle::AddFd(inFd);
  idle::AddBeforeWait(DrawBeforeWait);
  pc::SetKeyboardPump(Pump);
  pc::SetScreenObserver(DrawWhileWriting);
  dos::AddFinalWork(StopTerminal);
  std::atexit(StopAtExit);
  Draw(true);
}

void StopTerminal() {
  if (outFd < 0) return;
  if (!suspended) Draw(true);
  TerminalRestoreFromSignal();
  pc::SetKeyboardPump(nullptr);
  pc::SetScreenObserver(nullptr);
  if (inFd >= 0) idle::RemoveFd(inFd);
  if (ownInFd && inFd >= 0) close(inFd);
  inFd = outFd = -1;
  ownInFd = false;
  rawSet = 0;
  suspended = false;
}

void TerminalSuspend() {
  if (outFd < 0 || suspended) return;
  Draw(true);
  // The shell starts where the console's cursor stands (below "Type EXIT to return to the
  // door....."), as the command interpreter would on the PC, not below the whole screen.
  char text[48];
  int row = pc::CursorRow() + 1, col = pc::CursorColumn() + 1;
  if (row > termRows) row = termRows;
  if (col > termCols) col = termCols;
  int n = std::snprintf(text, sizeof text, "\x1b[0m\x1b[?25h\x1b[%d;%dH", row, col);
  WriteAll(outFd, text, static_cast<std::size_t>(n));
  PutModesBack();
  // Ctrl+C and Ctrl+\ during the program are the program's: dos::Exec ignores them meanwhile.
  suspended = true;
}

void TerminalResume() {
  if (outFd < 0 || !suspended) return;
  suspended = false;
  InstallSignalHandlers();
  if (inFd >= 0) SetRawMode();
  keys = KeyDecoder{};
  ReadTerminalSize();
  frames[lastFrame].drawn = false;  // the shell left the terminal as it pleased
  Draw(true);
}

void TerminalRestoreFromSignal() {
  if (!restorePending) return;
  restorePending = 0;
  int i = restoreIndex;
  if (signalOutFd >= 0) {
    const char* p = restoreText[i];
    std::size_t n = static_cast<std::size_t>(restoreLen[i]);
    while (n > 0) {
      ssize_t w = write(signalOutFd, p, n);
      if (w <= 0) {
        if (w < 0 && errno == EINTR) continue;
        break;
      }
      p += w;
      n -= static_cast<std::size_t>(w);
    }
  }
  if (signalInFd >= 0 && rawSet) tcsetattr(signalInFd, TCSANOW, &savedModes);
}

bool TerminalActive() {
  return outFd >= 0;
}

void TerminalDrawNow() {
  Draw(true);
}

}  // namespace host
