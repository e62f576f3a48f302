// The sysop's terminal on Linux: raw mode, drawing, keys, and the restore on every end.
// Everything runs on the main flow (the console's key test pumps the keyboard and draws when a
// drawing is due); only the signal handlers run elsewhere, and they touch only what
// TerminalRestoreFromSignal needs.
#include "platform/host/console/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/big_data.h"
#include "platform/clock/real_clock.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/host/console/raw_modes.h"
#include "platform/host/console/terminal_keys.h"
#include "platform/host/console/terminal_render.h"
#include "platform/host/console/terminal_view.h"
#include "platform/host/line/inherited_line_checks.h"
#include "platform/host/line/line_setting.h"
#include "platform/host/process/signals.h"
#include "platform/idle.h"
#include "platform/pc/screen.h"

namespace quenlow::host {
namespace {

// At most this often while output streams; at once before the door waits for input.
constexpr std::int64_t kDrawIntervalNs = 33'000'000;
// How long the last pictures may wait for a slow terminal before they are dropped.
constexpr int kLastDrawWaitMs = 500;
bool finalDraw = false;
bool firstPictureDue = false;  // nothing drawn yet: the first drawing makes room first

ScreenView local;  // the sysop's terminal for drawing: never blocks the door
QUENLOW_BIG_DATA ViewScreens localScreens;
int& outFd = local.fd;
int inFd = -1;           // ... and for keys
bool ownOutFd = false;   // a description of the terminal opened for the door alone
bool ownInFd = false;    // opened /dev/tty ourselves
int savedOutFlags = -1;  // when the shared description had to be made non-blocking
bool& outputGone = local.gone;
volatile sig_atomic_t rawSet = 0;  // read by the signal handlers too
bool suspended = false;
bool keyboardGone = false;
termios savedModes;
int& termRows = local.rows;
int& termCols = local.cols;

std::int64_t lastDrawNs = 0;
KeyDecoder keys;
bool hooksInstalled = false;
SecondScreen second;  // the attach socket, when it registered

bool StartSecond() {
  return second.start && second.start();
}
void StopSecond() {
  if (second.stop) second.stop();
}
void PumpSecond() {
  if (second.pump) second.pump();
}
void DrawSecond(bool force) {
  if (second.draw) second.draw(force);
}
std::int64_t SecondKeyTimeoutDue() {
  return second.keyTimeoutDue ? second.keyTimeoutDue() : -1;
}

// What the signal handlers use. The restore text is built on the main flow into the buffer not
// in use and then published by its index.
volatile sig_atomic_t restorePending = 0;  // the terminal is ours and not yet put back
volatile sig_atomic_t resized = 0;
char restoreText[2][64];
volatile sig_atomic_t restoreLen[2] = {0, 0};
volatile sig_atomic_t restoreIndex = 0;
int signalOutFd = -1, signalInFd = -1;
int signalFlagsFd = -1;  // the shared description whose flags the door changed

bool TermWrite(const char* p, std::size_t n, int waitMs = 0) {
  return ViewWrite(local, p, n, waitMs);
}

// The text that puts the terminal back: plain colours, cursor shown, below the drawn screen.
void BuildRestoreText() {
  int next = 1 - restoreIndex;
  // The picture stays as it stands and the cursor where the door left it: no line end that
  // would scroll the last row away. CAN first ends any sequence a cut drawing left open.
  int n = std::snprintf(restoreText[next], sizeof restoreText[next], "\x18\x1b[0m\x1b[?25h");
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
  termios raw = SysopRawModes(savedModes, 0);  // reads never block: the console polls
  if (tcsetattr(inFd, TCSANOW, &raw) == 0) rawSet = 1;
}

void PutModesBack() {
  if (rawSet) tcsetattr(inFd, TCSANOW, &savedModes);
  rawSet = 0;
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

// The sysop's terminal is gone (closed, hung up): no more keys and nothing more to draw. The
// door goes on serving its caller.
void ConsoleGone() {
  if (inFd >= 0) idle::RemoveFd(inFd);
  crt::SetKeyboardEnded(true);
  keyboardGone = true;
  outputGone = true;
}

void ReadKeys() {
  if (inFd < 0 || suspended || keyboardGone) return;
  std::uint8_t buf[64];
  // The terminal is read only when poll() says so: in raw mode a read finds 0 bytes both when
  // nothing was typed and when the terminal is gone, and only poll() tells the two apart.
  for (;;) {
    pollfd pf{inFd, POLLIN, 0};
    int r = poll(&pf, 1, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    if (pf.revents & POLLNVAL) {
      ConsoleGone();
      return;
    }
    if (!(pf.revents & POLLIN)) {
      if (pf.revents & (POLLHUP | POLLERR)) ConsoleGone();
      break;
    }
    ssize_t n = read(inFd, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) {
      ConsoleGone();  // ready, yet nothing to read: end of file, or EIO after a hang-up
      return;
    }
    std::int64_t now = MonotonicNs();
    for (ssize_t i = 0; i < n; ++i) {
      PcKeys k;
      DecodeKeyByte(keys, buf[i], now, k);
      PushPcKeys(k);
    }
  }
  PcKeys k;
  DecodeKeyTimeout(keys, MonotonicNs(), k);
  PushPcKeys(k);
}

void Pump() {
  ReadKeys();
  PumpSecond();
  Draw(false);
  DrawSecond(false);
}

// Makes room for the door's screen: what the terminal showed scrolls up into its history.
void MakeRoom() {
  char room[64];
  int n = std::snprintf(room, sizeof room, "\x1b[%d;1H", termRows);
  for (int i = 0; i < (termRows < 25 ? termRows : 25); ++i) room[n++] = '\n';
  TermWrite(room, static_cast<std::size_t>(n), kLastDrawWaitMs);
  localScreens.frames[0].drawn = localScreens.frames[1].drawn = false;
  local.torn = false;
}

void Draw(bool force) {
  if (outFd < 0 || suspended) return;
  // Nothing is drawn until the door first waits (or ends): by then the drop file has been read,
  // and a terminal it names as the caller's was given up before anything reached it.
  if (firstPictureDue && !force) return;
  std::int64_t now = MonotonicNs();
  if (!force && now - lastDrawNs < kDrawIntervalNs) return;
  if (!pc::DisplayEnabled()) return;  // the program blanked the display for a moment
  lastDrawNs = now;
  if (firstPictureDue) {
    firstPictureDue = false;
    MakeRoom();
  }
  if (resized) {
    resized = 0;
    ReadTerminalSize();
    ViewForget(local);
  }
  ViewCompose(local);
  if (outputGone) return;
  ViewRender(local, finalDraw ? kLastDrawWaitMs : 0);
}

void DrawBeforeWait() {
  ReadKeys();
  PumpSecond();
  Draw(true);
  DrawSecond(true);
}

void DrawWhileWriting() {
  Draw(false);
  DrawSecond(false);
}

// The console's descriptors closed (those the door opened) and forgotten.
void ForgetConsole() {
  if (inFd >= 0) idle::RemoveFd(inFd);
  if (ownInFd && inFd >= 0) close(inFd);
  if (ownOutFd && outFd >= 0) close(outFd);
  inFd = outFd = -1;
  ownInFd = ownOutFd = false;
  savedOutFlags = -1;
}

void StopAtExit() {
  StopTerminal();
}

// A lone Esc typed at the sysop's terminal is told from a sequence by a timeout: no wait may
// block past it.
std::int64_t KeyTimeoutDue() {
  if (inFd < 0 || suspended || keyboardGone) return -1;
  return KeyDecoderDueInNs(keys, MonotonicNs());
}

// The main flow's hooks, for a local terminal and for an attach socket alike.
void InstallHooks() {
  idle::AddBeforeWait(DrawBeforeWait);
  idle::AddDeadline(KeyTimeoutDue);
  idle::AddDeadline(SecondKeyTimeoutDue);
  pc::SetKeyboardPump(Pump);
  pc::SetScreenObserver(DrawWhileWriting);
  dos::AddFinalWork(StopTerminal);
  if (!hooksInstalled) std::atexit(StopAtExit);
  hooksInstalled = true;
}

}  // namespace

void SetSecondScreen(const SecondScreen& screen) {
  second = screen;
}

void StartTerminal() {
  if (outFd >= 0) return;
  SetBeforeInheritedLine(TerminalGiveUpForCallerLine);
  pc::AttachCgaRegisters();
  // The sysop's console: standard output when it is a terminal, else the controlling terminal
  // when the caller's line is on standard I/O. Never a terminal that is also a caller's line: a
  // host that forkpty()s the door gives it the caller's pty as standard I/O and as its
  // controlling terminal, and the door then runs headless.
  int out = -1, in = -1;
  if (CallerOnStdio()) {
    int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty >= 0 && !IsCallerLine(tty)) {
      out = in = tty;
      ownInFd = true;
    } else if (tty >= 0) {
      close(tty);
    }
  } else if (isatty(STDOUT_FILENO) && !IsCallerLine(STDOUT_FILENO)) {
    out = STDOUT_FILENO;
    if (isatty(STDIN_FILENO) && !IsCallerLine(STDIN_FILENO)) {
      in = STDIN_FILENO;
    } else {
      in = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
      if (in >= 0 && IsCallerLine(in)) {
        close(in);
        in = -1;
      }
      ownInFd = in >= 0;
    }
  }
  if (out < 0) {
    crt::SetKeyboardEnded(true);  // headless: no keyboard types until a sysop attaches
    if (StartSecond()) InstallHooks();
    return;
  }
  // Drawing never blocks the door: it goes through a description of the terminal of the
  // door's own, so that O_NONBLOCK does not reach the shell or the programs sharing it.
  char name[256];
  int own = -1;
  if (ttyname_r(out, name, sizeof name) == 0)
    own = open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (own >= 0) {
    out = own;
    ownOutFd = true;
  } else {
    savedOutFlags = fcntl(out, F_GETFL);
    if (savedOutFlags >= 0) fcntl(out, F_SETFL, savedOutFlags | O_NONBLOCK);
  }
  ViewReset(local, localScreens, out, false);
  inFd = in;
  keyboardGone = false;
  if (inFd < 0) crt::SetKeyboardEnded(true);
  if (inFd >= 0 && tcgetattr(inFd, &savedModes) == 0) SetRawMode();
  ReadTerminalSize();
  signalOutFd = outFd;
  signalInFd = inFd;
  signalFlagsFd = savedOutFlags >= 0 ? outFd : -1;
  restorePending = 1;
  AddSignalRestore([](int) { TerminalRestoreFromSignal(); });
  SetResizeAction(TerminalNoteResize);

  firstPictureDue = true;  // the room and the first picture come with the first drawing
  if (inFd >= 0) idle::AddFd(inFd);
  StartSecond();
  InstallHooks();
}

void StopTerminal() {
  StopSecond();
  if (outFd < 0) return;
  finalDraw = true;  // the last picture may wait a little for a slow terminal
  if (!suspended) Draw(true);
  finalDraw = false;
  TerminalRestoreFromSignal();
  pc::SetKeyboardPump(nullptr);
  pc::SetScreenObserver(nullptr);
  ForgetConsole();
  rawSet = 0;
  suspended = false;
}

bool TerminalGiveUpForCallerLine(int fd) {
  if (outFd < 0 || fd < 0) return false;
  if (!SameTerminalOrFile(fd, outFd) && !(inFd >= 0 && SameTerminalOrFile(fd, inFd))) return false;
  // Nothing more reaches this terminal: not a picture, not the restore text of a signal.
  restorePending = 0;
  signalOutFd = signalInFd = signalFlagsFd = -1;
  PutModesBack();
  if (savedOutFlags >= 0) fcntl(outFd, F_SETFL, savedOutFlags);
  ForgetConsole();
  keyboardGone = true;
  // What was read from it came from the caller: never the sysop's keys.
  keys = KeyDecoder{};
  crt::DropTypedKeys();
  crt::SetKeyboardEnded(true);
  return true;
}

void TerminalSuspend() {
  if (outFd < 0 || suspended) return;
  finalDraw = true;
  Draw(true);
  finalDraw = false;
  // The shell starts where the console's cursor stands (below "Type EXIT to return to the
  // door....."), as the command interpreter would on the PC, not below the whole screen.
  char text[48];
  int row = pc::CursorRow() + 1, col = pc::CursorColumn() + 1;
  if (row > termRows) row = termRows;
  if (col > termCols) col = termCols;
  int n = std::snprintf(text, sizeof text, "\x18\x1b[0m\x1b[?25h\x1b[%d;%dH", row, col);
  TermWrite(text, static_cast<std::size_t>(n), kLastDrawWaitMs);
  PutModesBack();
  // The shell gets the terminal as it found it: blocking, if the door had to change that.
  if (savedOutFlags >= 0) fcntl(outFd, F_SETFL, savedOutFlags);
  // Ctrl+C and Ctrl+\ during the program are the program's: dos::Exec ignores them meanwhile.
  suspended = true;
}

void TerminalResume() {
  if (outFd < 0 || !suspended) return;
  suspended = false;
  if (savedOutFlags >= 0) fcntl(outFd, F_SETFL, savedOutFlags | O_NONBLOCK);
  if (inFd >= 0 && !keyboardGone) SetRawMode();
  keys = KeyDecoder{};
  ReadTerminalSize();
  ViewForget(local);  // the shell left the terminal as it pleased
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
        break;  // a terminal that takes nothing now is not waited for
      }
      p += w;
      n -= static_cast<std::size_t>(w);
    }
  }
  if (signalInFd >= 0 && rawSet) tcsetattr(signalInFd, TCSANOW, &savedModes);
  if (signalFlagsFd >= 0) fcntl(signalFlagsFd, F_SETFL, savedOutFlags);
}

void TerminalNoteResize() {
  resized = 1;
}

bool TerminalActive() {
  return outFd >= 0;
}

int TerminalProgramFd() {
  return keyboardGone ? -1 : inFd;
}

void TerminalDrawNow() {
  Draw(true);
}

}  // namespace quenlow::host
