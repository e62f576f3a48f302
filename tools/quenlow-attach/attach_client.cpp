// The attach client: one poll loop over the sysop's terminal and the door's socket.
#include "tools/quenlow-attach/attach_client.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "platform/clock/real_clock.h"
#include "platform/host/attach/attach_folder.h"
#include "platform/host/attach/attach_protocol.h"
#include "platform/host/console/raw_modes.h"
#include "platform/host/console/terminal_render.h"
#include "platform/host/process/folder_trust.h"
#include "platform/host/process/write_all.h"

namespace attach {
namespace {

constexpr std::uint8_t kDetachKey = 0x1D;  // Ctrl-]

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

// Before anything is shown: the socket at path is the attaching user's (any user's for root),
// in a folder nobody else can change. True with the socket file's owner in owner.
bool TrustedSocketFile(const char* path, uid_t& owner) {
  struct stat st {};
  if (lstat(path, &st) != 0) {
    int err = errno;
    if (err == ENOENT)
      Say("no door is listening at %s (%s); is it running with DOOR_SYSOP set to that path?", path,
          std::strerror(err));
    else
      Say("%s: %s", path, std::strerror(err));
    return false;
  }
  if (!S_ISSOCK(st.st_mode)) {
    Say("%s is not a socket", path);
    return false;
  }
  uid_t me = geteuid();
  char text[400];
  if (st.st_uid != me && me != 0) {
    std::snprintf(text, sizeof text, "%s belongs to uid %ld, not to you (uid %ld)", path,
                  static_cast<long>(st.st_uid), static_cast<long>(me));
    Say("refused: %s: not your door", text);
    return false;
  }
  char folder[sizeof(sockaddr_un::sun_path)];
  char why[sizeof folder + 300];
  host::FolderOfPath(path, folder, sizeof folder);
  // Root attaching to another user's door: a folder of that user's that nobody else can write,
  // so the socket there can only be that user's own door.
  if (!host::AttachFolderIsSafe(folder, st.st_uid, st.st_uid != me, why, sizeof why)) {
    Say("refused: %s: another user could have put the socket there", why);
    return false;
  }
  owner = st.st_uid;
  return true;
}

}  // namespace

int ConnectToDoor(const char* path) {
  sockaddr_un addr{};
  std::size_t len = std::strlen(path);
  if (len >= sizeof addr.sun_path) {
    Say("%s: the path is too long for a socket", path);
    return -1;
  }
  uid_t owner = 0;
  if (!TrustedSocketFile(path, owner)) return -1;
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
  // The program that listens must be the socket file's owner: a socket put in the door's place
  // after the look above is another user's, and so is its listener.
  ucred cred{};
  socklen_t credLen = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &credLen) != 0 || cred.uid != owner) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "the program listening at %s runs as uid %ld, not as the socket's owner "
                  "(uid %ld)",
                  path, static_cast<long>(cred.uid), static_cast<long>(owner));
    Say("refused: %s: not a door", text);
    close(fd);
    return -1;
  }
  return fd;
}

void ShowPeerText(const char* text, char* out, std::size_t outSize) {
  std::size_t n = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    char piece[5];
    // Printable ASCII alone: C0, DEL, the 8-bit C1 controls (0x9B is CSI to a terminal that
    // honours C1) and every other high byte are shown as \xNN.
    if (*p >= 0x20 && *p < 0x7F)
      piece[0] = static_cast<char>(*p), piece[1] = '\0';
    else
      std::snprintf(piece, sizeof piece, "\\x%02X", *p);
    std::size_t len = std::strlen(piece);
    if (n + len + 1 > outSize) break;
    std::memcpy(out + n, piece, len);
    n += len;
  }
  if (outSize > 0) out[n] = '\0';
}

// The door's first line: true when it let us in; a refusal or silence is reported. The whole
// line must come within the timeout: a peer that trickles it a byte at a time is silence too.
bool ReadGreeting(int fd, std::int64_t timeoutNs) {
  char line[256];
  std::size_t n = 0;
  std::int64_t deadline = host::MonotonicNs() + timeoutNs;
  for (;;) {
    std::int64_t left = deadline - host::MonotonicNs();
    int r = 0;
    if (left > 0) {
      pollfd pf{fd, POLLIN, 0};
      r = poll(&pf, 1, static_cast<int>((left + 999999) / 1000000));
      if (r < 0 && errno == EINTR) continue;
    }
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
    // The reason is the peer's text: only printable characters reach the terminal.
    char shown[sizeof line * 4];
    ShowPeerText(line + prefix, shown, sizeof shown);
    Say("refused: %s", shown);
  } else if (std::strncmp(line, "quenlow-attach ", 15) == 0) {
    Say("the door at this socket speaks another attach protocol; use the quenlow-attach of its "
        "version");
  } else {
    Say("this is not a door's attach socket");
  }
  return false;
}

namespace {

void SetRaw() {
  termios raw = host::SysopRawModes(savedModes, 1);
  BuildRestoreText();
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) rawSet = 1;
}

enum class End { kDetached, kDoorEnded, kNotADoor, kTerminalGone, kSignal };

// The door's screen on this terminal, drawn here with the door's own renderer: only glyphs,
// colours, cursor moves and erase ever reach the terminal, whatever the socket carries.
struct Picture {
  host::ScreenParser parser;
  host::AttachScreen screen;  // the latest screen the door sent
  bool have = false;
  host::Frame frames[2];
  int last = 0;
  host::RenderOutput out;
};

Picture picture;

// Draws the latest screen for the terminal's size now; false when the terminal took no more.
bool DrawPicture(bool bell) {
  if (!picture.have) return true;
  host::Frame& next = picture.frames[1 - picture.last];
  const host::AttachScreen& s = picture.screen;
  host::ComposeFrame(s.cells, s.cursorRow, s.cursorCol, s.CursorVisible(), TerminalRows(),
                     TerminalCols(), next);
  host::RenderDiff(picture.frames[picture.last], next, picture.out);
  picture.last = 1 - picture.last;
  bool ok = WriteAll(STDOUT_FILENO, picture.out.bytes, picture.out.size);
  if (ok && bell) ok = WriteAll(STDOUT_FILENO, "\a", 1);
  if (!ok) picture.frames[picture.last].drawn = false;
  return ok;
}

// The door's bytes: whole screens are kept, the latest drawn. False when they are not screens.
bool TakeDoorBytes(const std::uint8_t* p, std::size_t n, bool& bell) {
  while (n > 0) {
    std::size_t used = 0;
    host::ScreenEvent e = host::ScreenParseBytes(picture.parser, p, n, used, picture.screen);
    if (e == host::ScreenEvent::kGarbage) return false;
    if (e == host::ScreenEvent::kScreen) {
      picture.have = true;
      bell = bell || picture.screen.bell;
    }
    p += used;
    n -= used;
  }
  return true;
}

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
      picture.frames[picture.last].drawn = false;  // redrawn whole for the new size, at once
      sigprocmask(SIG_SETMASK, &during, nullptr);
      bool ok = DrawPicture(false);
      sigprocmask(SIG_BLOCK, &blocked, nullptr);
      if (!ok) return stopSignal ? End::kSignal : End::kTerminalGone;
    }
    pollfd pf[2] = {{STDIN_FILENO, POLLIN, 0}, {sock, POLLIN, 0}};
    // Signals come in only while the loop waits, so none is lost between a look and a wait.
    int r = ppoll(pf, 2, nullptr, &during);
    if (r < 0) {
      if (errno == EINTR) continue;
      return End::kTerminalGone;
    }
    if (pf[1].revents) {
      // All that is waiting, then one drawing of the latest screen: a terminal slower than
      // the door sees fewer pictures, never old ones.
      bool bell = false, got = false;
      for (int reads = 0; reads < 64; ++reads) {  // the keys and signals get their turn too
        ssize_t n = recv(sock, buf, sizeof buf, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (n <= 0) return End::kDoorEnded;
        if (!TakeDoorBytes(reinterpret_cast<const std::uint8_t*>(buf), static_cast<std::size_t>(n),
                           bell))
          return End::kNotADoor;
        got = true;
        if (static_cast<std::size_t>(n) < sizeof buf) break;
      }
      if (got) {
        sigprocmask(SIG_SETMASK, &during, nullptr);
        bool ok = DrawPicture(bell);
        sigprocmask(SIG_BLOCK, &blocked, nullptr);
        if (!ok) return stopSignal ? End::kSignal : End::kTerminalGone;
      }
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
  int sock = ConnectToDoor(path);
  if (sock < 0) return 1;
  // The size goes first, so that the door's first picture already fits this terminal. A door
  // that refuses may have closed its end before the size arrived: its refusal is still there
  // to be read, so the greeting is read whatever the send gave.
  bool sizeSent = SendSize(sock);
  if (!ReadGreeting(sock, kGreetingTimeoutNs) || !sizeSent) {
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
    case End::kNotADoor:
      Say("the door sent something that is not a screen; disconnected");
      return 1;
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
