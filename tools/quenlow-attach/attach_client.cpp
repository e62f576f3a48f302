// The attach client: one poll loop over the sysop's terminal and the door's socket.
#include "tools/quenlow-attach/attach_client.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "platform/host/attach_protocol.h"
#include "platform/host/raw_modes.h"
#include "platform/host/write_all.h"

namespace attach {
namespace {

constexpr std::uint8_t kDetachKey = 0x1D;  // Ctrl-]
constexpr int kGreetingTimeoutMs = 5000;

termios savedModes;
volatile sig_atomic_t rawSet = 0;
volatile sig_atomic_t stopSignal = 0;
volatile sig_atomic_t resized = 0;
char restoreText[64];
volatile sig_atomic_t restoreLen = 0;

void Say(const char* fmt, const char* a = "", const char* b = "") {
  std::fprintf(stderr, "quenlow-attach: ");
  std::fprintf(stderr, fmt, a, b);
  std::fputc('\n', stderr);
}

int TerminalRows() {
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0) return ws.ws_row;
  return 25;
}

int TerminalCols() {
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  return 80;
}

// Async-signal-safe: what every end does to the terminal.
void RestoreTerminal() {
  if (!rawSet) return;
  rawSet = 0;
  ssize_t w = write(STDOUT_FILENO, restoreText, static_cast<std::size_t>(restoreLen));
  (void)w;
  tcsetattr(STDIN_FILENO, TCSANOW, &savedModes);
}

void BuildRestoreText() {
  // CAN ends a sequence a cut drawing left open; then plain colours, the cursor shown, and the
  // shell's prompt below the picture.
  restoreLen = std::snprintf(restoreText, sizeof restoreText, "\x18\x1b[0m\x1b[?25h\x1b[%d;1H\r\n",
                             TerminalRows());
}

void OnStop(int sig) {
  stopSignal = sig;
}

void OnResize(int) {
  resized = 1;
}

void OnCrash(int sig) {
  RestoreTerminal();
  signal(sig, SIG_DFL);
  raise(sig);
}

void Install(int sig, void (*fn)(int)) {
  struct sigaction sa {};
  sa.sa_handler = fn;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no restart: a blocked write or poll returns and the loop looks
  sigaction(sig, &sa, nullptr);
}

bool Stopped() {
  return stopSignal != 0;
}

// SIGPIPE is ignored: a door gone from the socket is an error here, not the end of the program.
bool WriteAll(int fd, const void* p, std::size_t n) {
  return host::WriteAll(fd, p, n, -1, Stopped);
}

bool SendSize(int fd) {
  std::uint8_t msg[8];
  std::size_t n = host::EncodeSizeMessage(TerminalRows(), TerminalCols(), msg);
  return WriteAll(fd, msg, n);
}

int Connect(const char* path) {
  sockaddr_un addr{};
  std::size_t len = std::strlen(path);
  if (len >= sizeof addr.sun_path) {
    Say("%s: the path is too long for a socket", path);
    return -1;
  }
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    Say("socket: %s", std::strerror(errno));
    return -1;
  }
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path, len + 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    int err = errno;
    close(fd);
    if (err == ENOENT || err == ECONNREFUSED)
      Say("no door is listening at %s (%s); is it running with DOOR_SYSOP set to that path?", path,
          std::strerror(err));
    else
      Say("%s: %s", path, std::strerror(err));
    return -1;
  }
  return fd;
}

// The door's first line: true when it let us in; a refusal or silence is reported.
bool ReadGreeting(int fd) {
  char line[256];
  std::size_t n = 0;
  for (;;) {
    pollfd pf{fd, POLLIN, 0};
    int r = poll(&pf, 1, kGreetingTimeoutMs);
    if (r < 0 && errno == EINTR) continue;
    if (r == 0) {
      Say("the door did not answer");
      return false;
    }
    char c;
    ssize_t got = recv(fd, &c, 1, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      Say("the door closed the connection");
      return false;
    }
    if (c == '\n') break;
    if (n + 1 < sizeof line) line[n++] = c;
  }
  line[n] = '\0';
  if (std::strcmp(line, host::kGreetingOk) == 0) return true;
  std::size_t prefix = std::strlen(host::kGreetingRefused);
  if (std::strncmp(line, host::kGreetingRefused, prefix) == 0) {
    // The reason is the door's text; shown without its control characters all the same.
    for (char* p = line + prefix; *p; ++p)
      if (static_cast<unsigned char>(*p) < 0x20 || *p == 0x7F) *p = '?';
    Say("refused: %s", line + prefix);
  } else {
    Say("this is not a door's attach socket");
  }
  return false;
}

void SetRaw() {
  termios raw = host::SysopRawModes(savedModes, 1);
  BuildRestoreText();
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) rawSet = 1;
}

enum class End { kDetached, kDoorEnded, kTerminalGone, kSignal };

// The sysop's keys to the door; Ctrl-] ends the loop.
bool ForwardKeys(int sock, const std::uint8_t* buf, std::size_t n, bool& detach) {
  std::size_t end = n;
  for (std::size_t i = 0; i < n; ++i) {
    if (buf[i] == kDetachKey) {
      end = i;
      detach = true;
      break;
    }
  }
  std::uint8_t msg[2 + 255];
  for (std::size_t done = 0; done < end;) {
    std::size_t part = end - done > 255 ? 255 : end - done;
    std::size_t len = host::EncodeKeysMessage(buf + done, part, msg);
    if (!WriteAll(sock, msg, len)) return false;
    done += part;
  }
  return true;
}

End Relay(int sock) {
  sigset_t blocked, during;
  sigemptyset(&blocked);
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGWINCH}) sigaddset(&blocked, sig);
  sigprocmask(SIG_BLOCK, &blocked, &during);
  char buf[16384];
  for (;;) {
    if (stopSignal) return End::kSignal;
    if (resized) {
      resized = 0;
      BuildRestoreText();
      if (!SendSize(sock)) return End::kDoorEnded;
    }
    pollfd pf[2] = {{STDIN_FILENO, POLLIN, 0}, {sock, POLLIN, 0}};
    // Signals come in only while the loop waits, so none is lost between a look and a wait.
    int r = ppoll(pf, 2, nullptr, &during);
    if (r < 0) {
      if (errno == EINTR) continue;
      return End::kTerminalGone;
    }
    if (pf[1].revents) {
      ssize_t n = recv(sock, buf, sizeof buf, MSG_DONTWAIT);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return End::kDoorEnded;
      sigprocmask(SIG_SETMASK, &during, nullptr);
      bool ok = n < 0 || WriteAll(STDOUT_FILENO, buf, static_cast<std::size_t>(n));
      sigprocmask(SIG_BLOCK, &blocked, nullptr);
      if (!ok) return stopSignal ? End::kSignal : End::kTerminalGone;
    }
    if (pf[0].revents) {
      ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) return End::kTerminalGone;
      bool detach = false;
      if (!ForwardKeys(sock, reinterpret_cast<std::uint8_t*>(buf), static_cast<std::size_t>(n),
                       detach))
        return End::kDoorEnded;
      if (detach) return End::kDetached;
    }
  }
}

}  // namespace

int RunAttach(const char* path) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    Say("standard input and output must be the sysop's terminal");
    return 1;
  }
  if (tcgetattr(STDIN_FILENO, &savedModes) != 0) {
    Say("the terminal's modes: %s", std::strerror(errno));
    return 1;
  }
  signal(SIGPIPE, SIG_IGN);
  int sock = Connect(path);
  if (sock < 0) return 1;
  // The size goes first, so that the door's first picture already fits this terminal. A door
  // that refuses may have closed its end before the size arrived: its refusal is still there
  // to be read, so the greeting is read whatever the send gave.
  bool sizeSent = SendSize(sock);
  if (!ReadGreeting(sock) || !sizeSent) {
    close(sock);
    return 1;
  }
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) Install(sig, OnStop);
  Install(SIGWINCH, OnResize);
  for (int sig : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL}) Install(sig, OnCrash);
  SetRaw();
  // Room for the door's screen: what the terminal showed scrolls up into its history.
  char room[64];
  int rows = TerminalRows();
  int n = std::snprintf(room, sizeof room, "\x1b[%d;1H", rows);
  for (int i = 0; i < (rows < 25 ? rows : 25); ++i) room[n++] = '\n';
  WriteAll(STDOUT_FILENO, room, static_cast<std::size_t>(n));

  End end = Relay(sock);
  close(sock);
  RestoreTerminal();
  switch (end) {
    case End::kDetached:
      Say("detached; the door goes on");
      break;
    case End::kDoorEnded:
      Say("the door ended");
      break;
    case End::kTerminalGone:
      break;
    case End::kSignal: {
      int sig = stopSignal;
      signal(sig, SIG_DFL);
      sigset_t only;
      sigemptyset(&only);
      sigaddset(&only, sig);
      sigprocmask(SIG_UNBLOCK, &only, nullptr);
      raise(sig);
      return 128 + sig;
    }
  }
  return 0;
}

}  // namespace attach
