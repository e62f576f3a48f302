// The door's end of the attach socket.
#include "platform/host/attach/sysop_attach.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/big_data.h"
#include "platform/call_log.h"
#include "platform/clock/real_clock.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/host/attach/attach_folder.h"
#include "platform/host/attach/attach_protocol.h"
#include "platform/host/console/terminal.h"
#include "platform/host/console/terminal_keys.h"
#include "platform/host/console/terminal_render.h"
#include "platform/host/log/call_log_hooks.h"
#include "platform/host/process/folder_trust.h"
#include "platform/host/process/signals.h"
#include "platform/idle.h"
#include "platform/pc/screen.h"

namespace quenlow::host {
namespace {

constexpr std::int64_t kDrawIntervalNs = 33'000'000;
constexpr std::int64_t kNoteNs = 4'000'000'000;
constexpr int kGreetingWaitMs = 200;
constexpr std::int64_t kRetryNs = 50'000'000;  // a screen the client has not taken yet, again
constexpr std::int64_t kBellIntervalNs = 250'000'000;
constexpr int kReadsPerPump = 8;  // a client that floods keys cannot hold the main flow
// An attached sysop's keys enter the keyboard at most a PC keyboard buffer's worth per wait of
// the door, so that a flood never keeps the keyboard full: whenever the door has taken them all,
// the caller's line gets its turn. The rest waits here and in the socket (the client's writes
// then block); while it waits the socket is out of the door's wait, which ends within
// kHeldLookNs to let the next keys in, so a flood costs the door little CPU.
constexpr int kKeysPerWait = 15;
constexpr std::int64_t kHeldLookNs = 10'000'000;
constexpr std::uint8_t kAltD = 0x20;
constexpr std::uint8_t kNoteAttr = 0x4F;  // white on red
constexpr char kAltDNote[] = " Alt+D: no shell here for an attached sysop - Ctrl-] detaches ";

int listenFd = -1;
char socketPath[sizeof(sockaddr_un::sun_path)];
dev_t socketDev = 0;
ino_t socketIno = 0;
volatile sig_atomic_t socketPending = 0;  // the file is ours and not yet removed

// The attached sysop's connection. Screens go out whole or not at all: one that the client
// cannot take now waits in the outbox, later pictures are skipped meanwhile, and once it has
// gone the screen as it stands then follows. A slow client never holds the door.
struct AttachedSysop {
  int fd = -1;  // < 0 while nobody is attached
  int rows = 25, cols = 80;
  bool gone = false;   // the client went away (EPIPE, a reset): nothing more is sent
  bool resend = true;  // the next drawing sends even an unchanged screen
  std::size_t outSize = 0, outSent = 0;  // of pictures.outbox
  std::uint32_t bellsSeen = 0;
  std::int64_t lastBellNs = 0;
};

// The attached sysop's screens and messages, made when a sysop attaches (placement, no
// allocation) and apart from the state above, which is set at start-up: a door without
// DOOR_SYSOP, or one nobody attaches to, never writes them, and they cost it no memory.
struct AttachPictures {
  AttachPictures() {}
  union {
    Frame frame;
  };
  union {
    AttachScreen screen;
  };
  std::uint8_t outbox[kScreenMessageSize];
  std::uint8_t lastSent[kScreenMessageSize];  // the last screen queued, bell flag cleared
};

AttachedSysop view;
QUENLOW_BIG_DATA AttachPictures pictures;
AttachParser parser;

// The sysop's bytes read and not yet fed to the keyboard: a part of a read, and the rest of the
// keys message being fed (in the parser's body, which holds until the next byte is parsed).
struct KeyFeed {
  std::uint8_t read[512];
  int readAt = 0, readEnd = 0;
  const std::uint8_t* message = nullptr;
  int messageAt = 0, messageEnd = 0;
  int keysLeft = kKeysPerWait;  // what may still enter the keyboard before the next wait
  unsigned long waitsBegun = 0, filledAt = 0;
  bool held = false;  // the socket is out of the door's wait until the next keys may enter
  bool Waiting() const { return readAt < readEnd || messageAt < messageEnd; }
};
KeyFeed feed;
KeyDecoder keys;
std::int64_t lastDrawNs = 0;
std::int64_t noteUntilNs = 0;  // 0: no note shown
std::int64_t noteNs = kNoteNs;

void Log(const char* fmt, long a = 0, long b = 0, long c = 0) {
  char text[200];
  std::snprintf(text, sizeof text, fmt, a, b, c);
  calllog::LogSysopEvent(text);
}

// A refusal the client can print, written once without waiting: the connection is new and
// its buffer empty.
void Refuse(int fd, const char* reason) {
  char line[160];
  int n = std::snprintf(line, sizeof line, "%s%s\n", kGreetingRefused, reason);
  ssize_t w = send(fd, line, static_cast<std::size_t>(n), MSG_NOSIGNAL | MSG_DONTWAIT);
  (void)w;
  // What the client sent already is read first: a socket closed with unread bytes resets the
  // peer, which could then lose the refusal before it read it.
  shutdown(fd, SHUT_WR);
  char drain[256];
  while (recv(fd, drain, sizeof drain, MSG_DONTWAIT) > 0) {
  }
  close(fd);
}

bool LocalKeyboard() {
  return TerminalProgramFd() >= 0;
}

// What is left of the outbox, without waiting longer than waitMs; true when it is empty.
bool Flush(int waitMs) {
  std::int64_t until = MonotonicNs() + static_cast<std::int64_t>(waitMs) * 1000000;
  while (view.outSent < view.outSize && !view.gone) {
    ssize_t w = send(view.fd, pictures.outbox + view.outSent, view.outSize - view.outSent,
                     MSG_NOSIGNAL | MSG_DONTWAIT);
    if (w > 0) {
      view.outSent += static_cast<std::size_t>(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      std::int64_t left = until - MonotonicNs();
      if (left <= 0) return false;
      pollfd pf{view.fd, POLLOUT, 0};
      poll(&pf, 1, static_cast<int>(left / 1000000) + 1);
      continue;
    }
    view.gone = true;
  }
  return view.outSent >= view.outSize;
}

void Detach(const char* why) {
  if (view.fd < 0) return;
  if (!feed.held) idle::RemoveFd(view.fd);
  feed = KeyFeed{};
  close(view.fd);
  view.fd = -1;
  view.outSize = view.outSent = 0;
  if (!LocalKeyboard()) crt::SetKeyboardEnded(true);  // headless again
  calllog::LogSysopEvent(why);
}

// The attached sysop's keys, as the local terminal's: Alt+D is the one exception (see below).
int PushKeys(const PcKeys& k) {
  int pushed = 0;
  for (int i = 0; i < k.size; ++i, ++pushed) {
    if (k.bytes[i] == 0 && i + 1 < k.size) {
      std::uint8_t scan = k.bytes[++i];
      // The shell would need a pseudo-terminal relayed over this socket while the door's main
      // flow is blocked in the shell; the sysop at quenlow-attach has a shell of their own a
      // Ctrl-] away, so the key is refused with a note instead.
      if (scan == kAltD) {
        noteUntilNs = MonotonicNs() + noteNs;
        --pushed;
        continue;
      }
      crt::PushExtendedKey(scan);
    } else {
      crt::PushKey(k.bytes[i]);
    }
  }
  return pushed;
}

void TakeMessage(const AttachMessage& m) {
  switch (m.event) {
    case AttachEvent::kKeys:
      feed.message = m.keys;
      feed.messageAt = 0;
      feed.messageEnd = m.keyCount;
      break;
    case AttachEvent::kSize:
      if (m.rows != view.rows || m.cols != view.cols) {
        view.rows = m.rows;
        view.cols = m.cols;
        view.resend = true;
      }
      break;
    default:
      break;
  }
}

// Each wait of the door lets the next keyboard buffer's worth in.
void NoteWait() {
  ++feed.waitsBegun;
}

// The socket in the door's wait again, or out of it while keys wait their turn.
void Hold(bool hold) {
  if (hold == feed.held || view.fd < 0) return;
  feed.held = hold;
  if (hold)
    idle::RemoveFd(view.fd);
  else
    idle::AddFd(view.fd);
}

// The keys of the message being fed, while the keyboard may take more.
void FeedMessageKeys() {
  std::int64_t now = MonotonicNs();
  while (feed.messageAt < feed.messageEnd && feed.keysLeft > 0) {
    PcKeys k;
    DecodeKeyByte(keys, feed.message[feed.messageAt++], now, k);
    feed.keysLeft -= PushKeys(k);
  }
}

// The sysop's messages, read and parsed only as far as the keyboard may take keys now; false
// when the client was let go (it went away, or sent garbage).
bool FeedKeys() {
  for (int reads = 0;;) {
    FeedMessageKeys();
    if (feed.keysLeft <= 0) return true;
    if (feed.readAt < feed.readEnd) {
      AttachMessage m;
      AttachParseByte(parser, feed.read[feed.readAt++], m);
      if (m.event == AttachEvent::kGarbage) {
        Detach("dropped: the client sent garbage");
        return false;
      }
      TakeMessage(m);
      continue;
    }
    if (reads++ >= kReadsPerPump) return true;
    ssize_t n = recv(view.fd, feed.read, sizeof feed.read, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (n <= 0) {
      Detach("detached");
      return false;
    }
    feed.readAt = 0;
    feed.readEnd = static_cast<int>(n);
  }
}

// The note takes the bar's second row whole for a few seconds; the wait wakes when it is due to
// go (SysopAttachKeyTimeoutDue), and the next drawing shows the bar again as it stands.
void Overlay(Frame& f) {
  if (MonotonicNs() >= noteUntilNs) return;
  OverlayRowNote(f, std::string_view(kAltDNote, sizeof kAltDNote - 1), kNoteAttr);
}

bool SamePath(const struct stat& st) {
  return st.st_dev == socketDev && st.st_ino == socketIno;
}

// A socket file at path that no door answers on is a dead door's: true when it may be replaced.
bool StaleSocket(const char* path, char* error, std::size_t errorSize) {
  int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe < 0) {
    std::snprintf(error, errorSize, "ERROR: DOOR_SYSOP %s: %s!", path, std::strerror(errno));
    return false;
  }
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path, std::strlen(path) + 1);
  int r = connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  int err = errno;
  close(probe);
  if (r == 0) {
    std::snprintf(error, errorSize, "ERROR: DOOR_SYSOP %s: another door listens there!", path);
    return false;
  }
  if (err == ECONNREFUSED) return true;
  std::snprintf(error, errorSize, "ERROR: DOOR_SYSOP %s: %s!", path, std::strerror(err));
  return false;
}

}  // namespace

bool OpenSysopSocket(const char* path, char* error, std::size_t errorSize) {
  std::size_t len = std::strlen(path);
  if (len == 0 || len >= sizeof socketPath) {
    std::snprintf(error, errorSize, "ERROR: DOOR_SYSOP %s: the path is %s!", path,
                  len == 0 ? "empty" : "too long for a socket (at most 107 bytes)");
    return false;
  }
  // Nobody but the door's user or root may put a socket of their own, or move the door's away,
  // in the folder that holds it, nor take the path before the door (a sticky folder).
  char folder[sizeof socketPath];
  char why[sizeof socketPath * 2 + 240];
  FolderOfPath(path, folder, sizeof folder);
  if (!AttachFolderIsSafe(folder, geteuid(), false, why, sizeof why)) {
    std::snprintf(error, errorSize, "ERROR: DOOR_SYSOP %s: %s!", path, why);
    return false;
  }
  struct stat st {};
  if (lstat(path, &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) {
      std::snprintf(error, errorSize, "ERROR: DOOR_SYSOP %s: exists and is not a socket!", path);
      return false;
    }
    if (!StaleSocket(path, error, errorSize)) return false;
    unlink(path);
  }
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    std::snprintf(error, errorSize, "ERROR: DOOR_SYSOP %s: %s!", path, std::strerror(errno));
    return false;
  }
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path, len + 1);
  // Created 0600 from the start: no moment in which another user could connect.
  mode_t old = umask(0177);
  int r = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  int err = errno;
  umask(old);
  if (r != 0 || listen(fd, 4) != 0 || lstat(path, &st) != 0) {
    if (r == 0) err = errno;
    close(fd);
    std::snprintf(error, errorSize, "ERROR: DOOR_SYSOP %s: %s!", path, std::strerror(err));
    return false;
  }
  std::memcpy(socketPath, path, len + 1);
  socketDev = st.st_dev;
  socketIno = st.st_ino;
  socketPending = 1;
  AddSignalRestore([](int) { SysopAttachRemoveFromSignal(); });
  listenFd = fd;
  view.fd = -1;
  idle::AddFdWithHandler(listenFd, SysopAttachAccept);
  return true;
}

void UseSysopAttach() {
  SecondScreen screen;
  screen.start = StartSysopAttach;
  screen.stop = StopSysopAttach;
  screen.pump = SysopAttachPump;
  screen.draw = [](bool force) { SysopAttachDraw(force); };
  screen.keyTimeoutDue = SysopAttachKeyTimeoutDue;
  SetSecondScreen(screen);
}

bool StartSysopAttach() {
  if (listenFd >= 0) return true;
  const char* path = std::getenv("DOOR_SYSOP");
  if (!path || !*path) return false;
  char error[700];
  if (OpenSysopSocket(path, error, sizeof error)) return true;
  // A start-up report as every other: the local console, the log, a headless sysop's standard
  // error; then the door ends before it has touched the caller's line.
  dos::StdWrite(std::string_view("\a\a\xFE ", 4));
  dos::StdWriteLn(error);
  calllog::StartupReport({error});
  StopTerminal();
  std::exit(0);
}

void StopSysopAttach() {
  if (view.fd >= 0) {
    SysopAttachDraw(true, 200);
    Detach("detached: the door ended");
  }
  if (listenFd >= 0) {
    idle::RemoveFd(listenFd);
    close(listenFd);
    listenFd = -1;
  }
  if (socketPending) {
    socketPending = 0;
    struct stat st {};
    // Only the door's own file: a later door may have replaced it meanwhile.
    if (lstat(socketPath, &st) == 0 && SamePath(st)) unlink(socketPath);
  }
}

void SysopAttachRemoveFromSignal() {
  if (!socketPending) return;
  socketPending = 0;
  struct stat st {};
  if (lstat(socketPath, &st) == 0 && SamePath(st)) unlink(socketPath);
}

void SysopAttachAccept() {
  if (listenFd < 0) return;
  for (;;) {
    int fd = accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;  // EAGAIN: nobody else waits; anything else: tried again at the next wake-up
    }
    ucred cred{};
    socklen_t credLen = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &credLen) != 0) {
      close(fd);
      continue;
    }
    if (cred.uid != geteuid() && cred.uid != 0) {
      Refuse(fd, "not the door's user");
      Log("attach refused: uid %ld (pid %ld) is not the door's user (uid %ld)",
          static_cast<long>(cred.uid), static_cast<long>(cred.pid), static_cast<long>(geteuid()));
      continue;
    }
    if (view.fd >= 0) {
      Refuse(fd, "another sysop is attached");
      Log("attach refused: another sysop is attached (refused pid %ld)",
          static_cast<long>(cred.pid));
      continue;
    }
    view.fd = fd;
    new (&pictures.frame) Frame;
    new (&pictures.screen) AttachScreen;
    view.rows = 25;
    view.cols = 80;
    view.gone = false;
    view.resend = true;
    view.bellsSeen = pc::BellCount();
    view.lastBellNs = 0;
    parser = AttachParser{};
    keys = KeyDecoder{};
    feed = KeyFeed{};
    // After the terminal's own work before a wait (which pumps this socket too): the keys let in
    // by a wait come after it, not inside it where the wait would then sleep on them.
    idle::AddBeforeWait(NoteWait);
    noteUntilNs = 0;
    int n = std::snprintf(reinterpret_cast<char*>(pictures.outbox), sizeof pictures.outbox, "%s\n",
                          kGreetingOk);
    view.outSize = static_cast<std::size_t>(n);
    view.outSent = 0;
    if (!Flush(kGreetingWaitMs)) {
      close(fd);
      view.fd = -1;
      view.outSize = view.outSent = 0;
      continue;
    }
    idle::AddFd(fd);
    crt::SetKeyboardEnded(false);  // the console behaves as if present
    Log("attached: uid %ld pid %ld", static_cast<long>(cred.uid), static_cast<long>(cred.pid));
    SysopAttachPump();      // the terminal's size, sent before the greeting was read
    SysopAttachDraw(true);  // the screen as it stands, at once
  }
}

void SysopAttachPump() {
  if (view.fd < 0) return;
  if (feed.filledAt != feed.waitsBegun) {
    feed.filledAt = feed.waitsBegun;
    feed.keysLeft = kKeysPerWait;
  }
  if (!FeedKeys()) return;
  // A sequence cut by the limit has its rest waiting here: it has not timed out.
  if (!feed.Waiting()) {
    PcKeys k;
    DecodeKeyTimeout(keys, MonotonicNs(), k);
    feed.keysLeft -= PushKeys(k);
  }
  Hold(feed.keysLeft <= 0);
}

std::int64_t SysopAttachKeyTimeoutDue() {
  if (view.fd < 0) return -1;
  std::int64_t now = MonotonicNs();
  std::int64_t due = KeyDecoderDueInNs(keys, now);
  if (noteUntilNs > 0) {
    if (now >= noteUntilNs) {
      noteUntilNs = 0;
      lastDrawNs = 0;  // the drawing that takes the note away is due now
      return 0;
    }
    std::int64_t noteDue = noteUntilNs - now;
    if (due < 0 || noteDue < due) due = noteDue;
  }
  // Keys waiting their turn: the wait ends soon, and the next keys enter after it.
  if (feed.held && (due < 0 || due > kHeldLookNs)) due = kHeldLookNs;
  // A screen the client has not taken yet: the wait wakes to send it (and the screen after it).
  if (view.outSent < view.outSize && !view.gone && (due < 0 || due > kRetryNs)) due = kRetryNs;
  return due;
}

void SetAttachNoteDurationForTest(std::int64_t ns) {
  noteNs = ns > 0 ? ns : kNoteNs;
}

void SysopAttachDraw(bool force, int waitMs) {
  if (view.fd < 0) return;
  std::int64_t now = MonotonicNs();
  if (!force && now - lastDrawNs < kDrawIntervalNs) return;
  if (!pc::DisplayEnabled()) return;
  lastDrawNs = now;
  bool flushed = Flush(waitMs);
  if (view.gone) {
    Detach("detached: the client went away");
    return;
  }
  if (!flushed) return;  // this picture is skipped; the one after the waiting screen is sent
  // The screen at the client's size (a small terminal's notice in it), the note over it.
  Frame& next = pictures.frame;
  ComposeFrame(pc::DisplayMemory(), pc::CursorRow(), pc::CursorColumn(), pc::CursorVisible(),
               view.rows, view.cols, next);
  Overlay(next);
  AttachScreen& screen = pictures.screen;
  std::memcpy(screen.cells, next.cells, sizeof screen.cells);
  screen.cursorShape = pc::CursorShape();
  screen.cursorRow = pc::CursorRow();
  screen.cursorCol = pc::CursorColumn();
  screen.bell = false;
  std::size_t size = EncodeScreenMessage(screen, pictures.outbox);
  std::uint32_t bells = pc::BellCount();
  bool bell = false;
  if (bells != view.bellsSeen) {
    view.bellsSeen = bells;
    if (now - view.lastBellNs >= kBellIntervalNs) {
      view.lastBellNs = now;
      bell = true;
    }
  }
  if (!bell && !view.resend && std::memcmp(pictures.lastSent, pictures.outbox, size) == 0) return;
  std::memcpy(pictures.lastSent, pictures.outbox, size);
  if (bell) pictures.outbox[5] |= kScreenBell;
  view.resend = false;
  view.outSize = size;
  view.outSent = 0;
  Flush(waitMs);
  if (view.gone) Detach("detached: the client went away");
}

bool SysopAttached() {
  return view.fd >= 0;
}

}  // namespace quenlow::host
