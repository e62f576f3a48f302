// Choosing and opening the caller's lines from DOOR_COM1..DOOR_COM4.
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/dos.h"
#include "platform/host/line_core.h"
#include "platform/host/lines.h"
#include "platform/idle.h"
#include "platform/pc/uart16550.h"

namespace host {
namespace detail {
namespace {

// Turns a line setting into an open, running line on one port. AttachLinesFromEnvironment takes
// each port's setting from the environment and hands it to AttachLine, which parses the options,
// obtains the descriptors (inherited, standard input and output, a TCP caller through Listen or
// Connect, or a device path), makes them non-blocking, installs the signal handling and only then
// starts the line. Once AttachLine has begun to fill the port's slot, it clears it again before it
// returns false with the reason in error.
void SetError(Str255& error, const char* what, std::string_view setting, int err) {
  char text[256];
  std::snprintf(text, sizeof text, "%s %.*s: %s", what, static_cast<int>(setting.size()),
                setting.data(), err ? std::strerror(err) : "not usable");
  error = Str255(text);
}

// Non-blocking for the line thread; the old flags are given back at close, since an inherited
// descriptor's flags are shared with the BBS that handed it over.
int MakeNonBlocking(int fd) {
  // If F_GETFL fails the descriptor stays as it is, and the negative result is what gets stored as
  // the saved flags.
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  return flags;
}

// SO_TYPE can be read on a socket of any kind and fails on pipes, files and terminals, so success
// alone is the answer.
bool IsSocket(int fd) {
  int type = 0;
  socklen_t len = sizeof type;
  return getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) == 0;
}

// The results are ignored on purpose of use: an inherited descriptor may be a socket that is not
// TCP, where TCP_NODELAY fails and the line works without it.
void TuneSocket(int fd) {
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);  // blocks are formed here already
  setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
}

// HOST:PORT (HOST may be [v6]) into getaddrinfo's answer.
addrinfo* Resolve(std::string_view where, bool passive, int& err) {
  // The last colon splits host from port, so an IPv6 host keeps its own: "[::1]:2323" gives
  // "[::1]" and "2323", and the brackets are then stripped to "::1". No colon, or nothing after
  // it, is EINVAL.
  std::size_t colon = where.rfind(':');
  if (colon == std::string_view::npos || colon + 1 >= where.size()) {
    err = EINVAL;
    return nullptr;
  }
  std::string hostPart(where.substr(0, colon));
  std::string port(where.substr(colon + 1));
  if (hostPart.size() >= 2 && hostPart.front() == '[' && hostPart.back() == ']')
    hostPart = hostPart.substr(1, hostPart.size() - 2);
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = passive ? AI_PASSIVE : 0;
  addrinfo* res = nullptr;
  // An empty host, as in ":2323", is passed as null: with AI_PASSIVE that means all local
  // addresses, without it the loopback address. The caller frees the list.
  int rc = getaddrinfo(hostPart.empty() ? nullptr : hostPart.c_str(), port.c_str(), &hints, &res);
  if (rc != 0) {
    err = rc == EAI_SYSTEM ? errno : EADDRNOTAVAIL;
    return nullptr;
  }
  return res;
}

// send may take only part of the block, so the loop moves on by what was taken. It needs a
// blocking socket: on a non-blocking one a full buffer would end it with false.
bool WriteAll(int fd, const std::uint8_t* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

int Listen(std::string_view where, Str255& error) {
  int err = 0;
  addrinfo* res = Resolve(where, true, err);
  if (!res) {
    SetError(error, "cannot listen on", where, err);
    return -1;
  }
  int fd = -1;
  for (addrinfo* a = res; a && fd < 0; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    int one = 1;
    // Lets the door listen again on its port while connections of an earlier run are still in
    // TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(fd, a->ai_addr, a->ai_addrlen) != 0 || listen(fd, 1) != 0) {
      err = errno;
      ::close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(res);
  if (fd < 0) {
    SetError(error, "cannot listen on", where, err);
    return -1;
  }
  char text[300];
  std::snprintf(text, sizeof text, "\xFE Waiting for a caller on %.*s",
                static_cast<int>(where.size()), where.data());
  dos::StdWriteLn(text);
  idle::Wait(0);  // the sysop sees the message while the door waits for its caller
  int caller;
  do {
    caller = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
  } while (caller < 0 && errno == EINTR);
  // errno is saved before close, which may overwrite it. The listening socket goes after one
  // accept: a line has a single caller.
  err = errno;
  ::close(fd);
  if (caller < 0) SetError(error, "no caller on", where, err);
  return caller;
}

int Connect(std::string_view where, Str255& error) {
  int err = 0;
  addrinfo* res = Resolve(where, false, err);
  if (!res) {
    SetError(error, "cannot connect to", where, err);
    return -1;
  }
  int fd = -1;
  // Tries the addresses in the resolver's order and keeps the first that connects; err holds the
  // errno of the latest connect that failed.
  for (addrinfo* a = res; a && fd < 0; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    int rc;
    do {
      rc = connect(fd, a->ai_addr, a->ai_addrlen);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
      err = errno;
      ::close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(res);
  if (fd < 0) SetError(error, "cannot connect to", where, err);
  return fd;
}

// Runs as a signal handler, so it may only call what is async-signal-safe, as HangUpLines is.
void OnHangUpSignal(int) {
  HangUpLines();
}

void InstallSignals() {
  // A write to a closed socket or pipe must come back as EPIPE, never end the door.
  signal(SIGPIPE, SIG_IGN);
  // The caller's side hanging up is lost carrier, not the end of the program; a handler the
  // terminal side installed is left alone (it calls HangUpLines itself).
  struct sigaction old {};
  // This call only reads the present action. Once the handler below is in place the test fails, so
  // attaching further lines does not install it again; an ignored SIGHUP stays ignored too.
  if (sigaction(SIGHUP, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) {
    struct sigaction sa {};
    sa.sa_handler = OnHangUpSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGHUP, &sa, nullptr);
  }
}

}  // namespace
}  // namespace detail

using namespace detail;

bool AttachLine(int com, std::string_view setting, Str255& error) {
  HostLine* slot = LineSlot(com);
  if (!slot) {
    SetError(error, "no such port for", setting, EINVAL);
    return false;
  }
  // A joinable thread marks the port as taken. The test comes before anything in the slot is
  // changed, so the running line is not disturbed.
  if (slot->thread.joinable()) {
    SetError(error, "port already has a line:", setting, EBUSY);
    return false;
  }
  // Options after the first comma: raw, irq=N.
  std::string_view main = setting;
  bool raw = false;
  int irq = -1;
  std::size_t comma = setting.find(',');
  if (comma != std::string_view::npos) {
    main = setting.substr(0, comma);
    std::string_view rest = setting.substr(comma + 1);
    // For "listen::2323,raw,irq=5", main is "listen::2323" and the loop sees "raw", then "irq=5".
    // All options are checked before a descriptor is opened, so a bad one costs no caller a
    // connection.
    while (!rest.empty()) {
      std::size_t next = rest.find(',');
      std::string_view opt = rest.substr(0, next);
      rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
      std::int32_t n = 0;
      if (opt == "raw") {
        raw = true;
      } else if (opt.substr(0, 4) == "irq=" && dos::ParseWholeNumber(opt.substr(4), n) && n >= 0 &&
                 n <= 15) {
        irq = n;
      } else {
        SetError(error, "unknown option in", setting, EINVAL);
        return false;
      }
    }
  }

  HostLine& l = *slot;
  l.com = com;
  if (main.substr(0, 3) == "fd:") {
    std::int32_t fd = -1;
    // F_GETFD changes nothing and fails on a number that is not open in this process.
    if (!dos::ParseWholeNumber(main.substr(3), fd) || fd < 0 || fcntl(fd, F_GETFD) < 0) {
      SetError(error, "no open descriptor", setting, EBADF);
      ClearLine(l);
      return false;
    }
    l.inFd = l.outFd = fd;
    l.kind = IsSocket(fd) ? LineKind::kSocket : LineKind::kStream;
    l.telnet = !raw;
    if (l.kind == LineKind::kSocket) TuneSocket(fd);
  } else if (main == "stdio") {
    l.inFd = STDIN_FILENO;
    l.outFd = STDOUT_FILENO;
    l.ownsFds = false;
    l.kind = LineKind::kStream;
    l.telnet = false;
  } else if (main.substr(0, 7) == "listen:" || main.substr(0, 8) == "connect:") {
    bool listening = main[0] == 'l';
    std::string_view where = main.substr(listening ? 7 : 8);
    int fd = listening ? Listen(where, error) : Connect(where, error);
    if (fd < 0) {
      ClearLine(l);
      return false;
    }
    TuneSocket(fd);
    l.inFd = l.outFd = fd;
    l.kind = LineKind::kSocket;
    l.telnet = !raw;
    if (listening && l.telnet) {
      l.decoder.answer = true;
      // Sent while the socket is still blocking, as WriteAll needs, and before InstallSignals has
      // SIGPIPE ignored, which is why WriteAll passes MSG_NOSIGNAL.
      WriteAll(fd, kTelnetOffer, kTelnetOfferSize);
    }
  } else if (!main.empty() && main[0] == '/') {
    std::string path(main);
    int err = 0;
    if (!OpenDevice(l, path.c_str(), err)) {
      SetError(error, "cannot open", setting, err);
      ClearLine(l);
      return false;
    }
  } else {
    SetError(error, "unknown line", setting, EINVAL);
    ClearLine(l);
    return false;
  }
  l.savedInFlags = MakeNonBlocking(l.inFd);
  // With one descriptor for both directions a second call would read flags that already contain
  // O_NONBLOCK and save those as the old ones.
  if (l.outFd != l.inFd) l.savedOutFlags = MakeNonBlocking(l.outFd);
  InstallSignals();
  StartLine(l);
  // -1 means the setting gave no irq; 0 is a value of its own and is applied.
  if (irq >= 0) pc::SetUartIrq(com, irq);
  return true;
}

bool AttachLinesFromEnvironment() {
  static bool registered = false;
  bool ok = true;
  for (int com = 1; com <= 4; ++com) {
    char name[] = "DOOR_COMn";
    // Index 8 is the final 'n' of the name, so com 3 gives DOOR_COM3.
    name[8] = static_cast<char>('0' + com);
    Str255 setting = dos::GetEnv(name);
    if (setting.empty()) continue;
    Str255 error;
    // A port that fails is reported on the console and the loop goes on, so the other ports still
    // get their lines.
    if (!AttachLine(com, setting.view(), error)) {
      std::string text = "\a\a\xFE ";
      text += name;
      text += ": ";
      text += error.view();
      dos::StdWriteLn(text);
      ok = false;
    }
  }
  // Registered once per process, even when no port was named or one failed; a second call must not
  // add the same hooks again.
  if (!registered) {
    registered = true;
    idle::AddBeforeWait(FlushLines);
    dos::AddFinalWork(CloseLines);
  }
  return ok;
}

}  // namespace host
