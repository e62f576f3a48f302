// Choosing and opening the caller's lines from DOOR_COM1..DOOR_COM4.
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/dos.h"
#include "platform/host/line/inherited_descriptors.h"
#include "platform/host/line/line_core.h"
#include "platform/host/line/line_setting.h"
#include "platform/host/line/lines.h"
#include "platform/host/process/child_fds.h"
#include "platform/host/process/signals.h"
#include "platform/host/process/write_all.h"
#include "platform/idle.h"
#include "platform/pc/uart16550.h"

namespace quenlow::host {
namespace detail {
namespace {

void SetError(Str255& error, const char* what, std::string_view setting, int err) {
  char text[256];
  std::snprintf(text, sizeof text, "%s %.*s: %s", what, static_cast<int>(setting.size()),
                setting.data(), err ? std::strerror(err) : "not usable");
  error = Str255(text);
}

// Non-blocking for the line thread; the old flags are given back at close, since an inherited
// descriptor's flags are shared with the BBS that handed it over.
int MakeNonBlocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  return flags;
}

bool IsSocket(int fd) {
  int type = 0;
  socklen_t len = sizeof type;
  return getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) == 0;
}

// Standard input and output are often one open file (a pty, a socket) given twice.
bool SameOpenFile(int a, int b) {
  struct stat sa {
  }, sb{};
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino && sa.st_rdev == sb.st_rdev;
}

void TuneSocket(int fd) {
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);  // blocks are formed here already
  setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
}

// Where a line listens or connects: the setting's addresses, in the resolver's order.
struct Addresses {
  static constexpr int kMax = 8;
  struct One {
    int family = 0;
    socklen_t length = 0;
    sockaddr_storage address{};
  };
  One list[kMax];
  int count = 0;
};

// A numeric address (what a host's setting nearly always is) is taken as it stands, without the
// resolver, so that no name service code runs (or is mapped into the door) for it. False for a
// name, an empty host and any form inet_pton does not take (a scope, "127.1"): those go to
// getaddrinfo. IPv4, the usual one, is read without the C library at all.
bool NumericAddress(const LineSetting& where, Addresses& out) {
  Addresses::One& one = out.list[0];
  auto port = htons(static_cast<std::uint16_t>(where.port));
  auto* v4 = reinterpret_cast<sockaddr_in*>(&one.address);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&one.address);
  std::uint8_t quad[4];
  if (ParseDottedQuad(where.text, quad)) {
    std::memcpy(&v4->sin_addr, quad, sizeof quad);  // network order is the text's order
    v4->sin_family = AF_INET;
    v4->sin_port = port;
    one.family = AF_INET;
    one.length = sizeof *v4;
  } else if (inet_pton(AF_INET6, where.text, &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = port;
    one.family = AF_INET6;
    one.length = sizeof *v6;
  } else {
    return false;
  }
  out.count = 1;
  return true;
}

// The setting's host and port as addresses; a name that does not resolve is reported as such.
bool Resolve(const LineSetting& where, bool passive, Addresses& out, char* why,
             std::size_t whySize) {
  out.count = 0;
  if (where.text[0] && NumericAddress(where, out)) return true;
  char port[8];
  std::snprintf(port, sizeof port, "%d", where.port);
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = passive ? AI_PASSIVE : 0;
  addrinfo* res = nullptr;
  int rc = getaddrinfo(where.text[0] ? where.text : nullptr, port, &hints, &res);
  if (rc != 0) {
    const char* text = rc == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(rc);
    if (rc == EAI_NONAME || rc == EAI_NODATA || rc == EAI_AGAIN || rc == EAI_FAIL)
      text = "unknown host name";
    std::snprintf(why, whySize, "%s", text);
    return false;
  }
  for (addrinfo* a = res; a && out.count < Addresses::kMax; a = a->ai_next) {
    if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
    Addresses::One& one = out.list[out.count++];
    one.family = a->ai_family;
    one.length = a->ai_addrlen;
    std::memcpy(&one.address, a->ai_addr, a->ai_addrlen);
  }
  freeaddrinfo(res);
  if (out.count == 0) std::snprintf(why, whySize, "%s", "no usable address");
  return out.count > 0;
}

void SetWhyError(Str255& error, const char* what, std::string_view setting, const char* why) {
  char text[512];
  std::snprintf(text, sizeof text, "%s%s%.*s: %s", what, *what ? " " : "",
                static_cast<int>(setting.size()), setting.data(), why);
  error = Str255(text);
}

// Waits for one caller on the listening socket. A SIGHUP meanwhile (the host gave up on the
// node) ends the wait: SIGHUP is let through only inside ppoll, so a hang-up is never missed
// between the check and the wait, and no restarted accept holds the door. -1 with err 0 then;
// -1 with the errno when accepting failed.
int AcceptUnlessHungUp(int fd, int& err) {
  sigset_t hup, old;
  sigemptyset(&hup);
  sigaddset(&hup, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &hup, &old);
  int caller = -1;
  err = 0;
  while (!HangUpPending()) {
    pollfd pf{fd, POLLIN, 0};
    int ready = ppoll(&pf, 1, nullptr, &old);
    if (ready < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    caller = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (caller >= 0) break;
    if (errno != EINTR && errno != EAGAIN && errno != ECONNABORTED) {
      err = errno;
      break;
    }
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return caller;
}

int Listen(const LineSetting& where, std::string_view setting, Str255& error) {
  int err = 0;
  char why[128];
  Addresses at;
  if (!Resolve(where, true, at, why, sizeof why)) {
    SetWhyError(error, "cannot listen on", setting, why);
    return -1;
  }
  int fd = -1;
  for (int i = 0; i < at.count && fd < 0; ++i) {
    const Addresses::One& a = at.list[i];
    fd = socket(a.family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) continue;
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&a.address), a.length) != 0 ||
        listen(fd, 1) != 0) {
      err = errno;
      ::close(fd);
      fd = -1;
    }
  }
  if (fd < 0) {
    SetError(error, "cannot listen on", setting, err);
    return -1;
  }
  char text[300];
  bool v6 = std::strchr(where.text, ':') != nullptr;
  std::snprintf(text, sizeof text, "\xFE Waiting for a caller on %s%s%s:%d", v6 ? "[" : "",
                where.text, v6 ? "]" : "", where.port);
  dos::StdWriteLn(text);
  idle::Wait(0);  // the sysop sees the message while the door waits for its caller
  int caller = AcceptUnlessHungUp(fd, err);
  ::close(fd);
  if (caller >= 0) return caller;
  if (err == 0) {
    SetWhyError(error, "hung up (SIGHUP) while waiting for a caller on", setting,
                "the door ends as on any hang-up");
  } else {
    SetError(error, "no caller on", setting, err);
  }
  return -1;
}

int Connect(const LineSetting& where, std::string_view setting, Str255& error) {
  int err = 0;
  char why[128];
  Addresses at;
  if (!Resolve(where, false, at, why, sizeof why)) {
    SetWhyError(error, "cannot connect to", setting, why);
    return -1;
  }
  int fd = -1;
  for (int i = 0; i < at.count && fd < 0; ++i) {
    const Addresses::One& a = at.list[i];
    fd = socket(a.family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) continue;
    int rc;
    do {
      rc = connect(fd, reinterpret_cast<const sockaddr*>(&a.address), a.length);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
      err = errno;
      ::close(fd);
      fd = -1;
    }
  }
  if (fd < 0) SetError(error, "cannot connect to", setting, err);
  return fd;
}

// A caller's line that is a terminal (a stdio pty, an inherited tty) is raw for the call: no
// echo, no line editing, no signal characters, no CR/NL mapping, no output processing, 8 bits.
// Its modes are given back exactly at close (and by the signal restore).
void MakeRawTerminal(HostLine& l, int slot, int fd) {
  termios t{};
  if (fd < 0 || !isatty(fd) || tcgetattr(fd, &t) != 0) return;
  l.savedModes[slot] = t;
  l.modesSaved[slot] = true;
  cfmakeraw(&t);
  t.c_iflag &= ~static_cast<tcflag_t>(IXOFF | IXANY);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSANOW, &t);
}

Charset lineCharset = Charset::kCp437;

// Writes to the caller before the line's thread runs (the descriptor is non-blocking by then).
void WriteToCaller(HostLine& l, const std::uint8_t* p, int n, int waitMs) {
  WriteAll(l.outFd, p, static_cast<std::size_t>(n), waitMs);
}

// DOOR_CHARSET=auto: asks the caller's terminal once, before anything else is sent, and waits at
// most half a second for its answer. What the caller types meanwhile is handed on as received,
// as if nothing had been asked (the port's opening then treats it as a PC's UART would); the
// answer itself is swallowed (also a late one, by the line's thread).
void AskCharset(HostLine& l) {
  WriteToCaller(l, kCharsetProbe, kCharsetProbeSize, 500);
  StartCharsetProbe(l.probe, HostNowNs());
  std::uint8_t held[kReadSize];
  int heldLen = 0;
  bool gone = false;
  while (l.probe.phase == CharsetProbe::Phase::kWaiting) {
    std::uint8_t back[kProbeOutMax];
    std::int64_t left = CharsetProbeNextTickNs(l.probe) - HostNowNs();
    pollfd pf{l.inFd, POLLIN, 0};
    bool room = heldLen + kProbeOutMax + 64 <= kReadSize;  // the rest waits in the kernel
    int ready = 0;
    if (left > 0) {
      int ms = static_cast<int>(left / 1000000) + 1;
      if (!gone && room) {
        ready = poll(&pf, 1, ms);
      } else {
        poll(nullptr, 0, ms);  // nothing more to read now: only the deadline
      }
    }
    if (ready > 0) {
      std::uint8_t raw[64], plain[64];
      ssize_t r = ::read(l.inFd, raw, sizeof raw);
      if (r <= 0) {
        if (r == 0 || (errno != EAGAIN && errno != EINTR)) gone = true;  // the thread sees it
        continue;
      }
      int n = static_cast<int>(r);
      if (l.telnet) {
        n = TelnetDecode(l.decoder, raw, n, plain);
        if (l.decoder.replyBytes > 0)
          WriteToCaller(l, l.decoder.replies, l.decoder.replyBytes, 100);
        l.decoder.replyBytes = 0;
      } else {
        std::memcpy(plain, raw, static_cast<std::size_t>(n));
      }
      std::int64_t now = HostNowNs();
      for (int i = 0; i < n; ++i) {
        int k = CharsetProbeFeed(l.probe, plain[i], now, back);
        std::memcpy(held + heldLen, back, static_cast<std::size_t>(k));
        heldLen += k;
      }
      continue;
    }
    int k = CharsetProbeTick(l.probe, HostNowNs(), back);
    std::memcpy(held + heldLen, back, static_cast<std::size_t>(k));
    heldLen += k;
  }
  l.charset = CharsetProbeResult(l.probe);
  // A byte terminal showed the question's three characters: blank them out again.
  if (l.probe.answered && !l.probe.utf8)
    WriteToCaller(l, kCharsetProbeErase, kCharsetProbeEraseSize, 500);
  l.rxLen = ToCodePage437(l, held, heldLen, l.rx);
  l.rxPos = 0;
}

// ---- AttachLine's steps, in the order it takes them ----------------------------------------

// COM com's slot, when there is such a port and it has no line yet; else nullptr with the error.
HostLine* FreeSlot(int com, std::string_view text, Str255& error) {
  HostLine* slot = LineSlot(com);
  if (!slot) {
    SetError(error, "no such port for", text, EINVAL);
    return nullptr;
  }
  if (slot->thread.joinable()) {
    SetError(error, "port already has a line:", text, EBUSY);
    return nullptr;
  }
  return slot;
}

// The opening of each source: the line's descriptors, kind and telnet. False, with the error,
// when the source gives nothing usable (AttachLine then clears the line).
bool TakeInheritedFd(HostLine& l, const LineSetting& setting, std::string_view text,
                     Str255& error) {
  int fd = setting.fd;
  Str255 why;
  if (!CheckInheritedLineFd(fd, why)) {
    SetWhyError(error, "", text, why.str().c_str());
    return false;
  }
  l.inFd = l.outFd = fd;
  l.kind = IsSocket(fd) ? LineKind::kSocket : LineKind::kStream;
  l.telnet = setting.telnet;
  if (l.kind == LineKind::kSocket) TuneSocket(fd);
  MakeRawTerminal(l, 0, fd);
  return true;
}

bool TakeStdio(HostLine& l, std::string_view text, Str255& error) {
  Str255 why;
  for (int fd : {STDIN_FILENO, STDOUT_FILENO}) {
    if (CheckInheritedLineFd(fd, why)) continue;
    SetWhyError(error, fd == STDIN_FILENO ? "standard input of" : "standard output of", text,
                why.str().c_str());
    return false;
  }
  l.inFd = STDIN_FILENO;
  l.outFd = STDOUT_FILENO;
  l.ownsFds = false;
  l.kind = IsSocket(STDIN_FILENO) ? LineKind::kSocket : LineKind::kStream;
  l.telnet = false;
  MakeRawTerminal(l, 0, STDIN_FILENO);
  if (!SameOpenFile(STDIN_FILENO, STDOUT_FILENO)) MakeRawTerminal(l, 1, STDOUT_FILENO);
  return true;
}

// listen: waits here for its caller; connect: calls out.
bool OpenSocketLine(HostLine& l, const LineSetting& setting, std::string_view text, Str255& error) {
  bool listening = setting.source == LineSource::kListen;
  int fd = listening ? Listen(setting, text, error) : Connect(setting, text, error);
  if (fd < 0) return false;
  TuneSocket(fd);
  l.inFd = l.outFd = fd;
  l.kind = LineKind::kSocket;
  l.telnet = setting.telnet;
  if (listening && l.telnet) {
    l.decoder.answer = true;
    WriteToCaller(l, kTelnetOffer, kTelnetOfferSize, 500);
  }
  return true;
}

bool OpenDeviceLine(HostLine& l, const LineSetting& setting, std::string_view text, Str255& error) {
  int err = 0;
  if (OpenDevice(l, setting.text, err)) return true;
  SetError(error, "cannot open", text, err);
  return false;
}

bool OpenLineSource(HostLine& l, const LineSetting& setting, std::string_view text, Str255& error) {
  switch (setting.source) {
    case LineSource::kFd:
      return TakeInheritedFd(l, setting, text, error);
    case LineSource::kStdio:
      return TakeStdio(l, text, error);
    case LineSource::kListen:
    case LineSource::kConnect:
      return OpenSocketLine(l, setting, text, error);
    case LineSource::kDevice:
      return OpenDeviceLine(l, setting, text, error);
    case LineSource::kNone:
      break;
  }
  SetError(error, "unknown line", text, EINVAL);
  return false;
}

// A descriptor the BBS handed over is the door's alone from now on: no program the door runs
// inherits it (standard input and output are handed over, or replaced, by the exec itself). The
// line thread needs it non-blocking.
void KeepDescriptorsForTheLine(HostLine& l) {
  if (l.inFd > 2) MarkCloseOnExec(l.inFd);
  if (l.outFd > 2) MarkCloseOnExec(l.outFd);
  l.savedInFlags = MakeNonBlocking(l.inFd);
  if (l.outFd != l.inFd) l.savedOutFlags = MakeNonBlocking(l.outFd);
}

// Read by the SIGHUP handler: a caller's line is named (the lines to come), taken on the main flow.
std::atomic<bool> callerExpected{false};

bool TakeHangUp() {
  if (!callerExpected.load() && !LinesAttached()) return false;
  HangUpLines();  // lost carrier: the door ends by itself, hooks run, terminals put back
  return true;
}

}  // namespace
}  // namespace detail

using namespace detail;

void RouteHangUpsToLines() {
  callerExpected.store(AnyCallerLine());
  SetHangUpAction(TakeHangUp);
  AddSignalRestore([](int) { RestoreLinesFromSignal(); });
}

bool AttachLine(int com, std::string_view setting, Str255& error) {
  LineSetting parsed;
  if (!ParseLineSetting(setting, parsed, error)) return false;
  return AttachLine(com, parsed, setting, error);
}

bool AttachLine(int com, const LineSetting& setting, std::string_view text, Str255& error) {
  HostLine* slot = FreeSlot(com, text, error);
  if (!slot) return false;
  RouteHangUpsToLines();
  HostLine& l = *slot;
  l.com = com;
  if (!OpenLineSource(l, setting, text, error)) {
    ClearLine(l);
    return false;
  }
  KeepDescriptorsForTheLine(l);
  l.charset = lineCharset;
  if (l.charset == Charset::kAuto) AskCharset(l);
  StartLine(l);
  if (setting.irq >= 0) pc::SetUartIrq(com, setting.irq);
  return true;
}

void SetLineCharset(Charset charset) {
  lineCharset = charset;
}

bool TextSettingsFromEnvironment(Charset& charset, Str255& problem) {
  problem.clear();
  Str255 charsetName = dos::GetEnv("DOOR_CHARSET");
  charset = Charset::kCp437;
  if (!ParseCharset(charsetName.str().c_str(), charset)) {
    problem = "ERROR: DOOR_CHARSET: unknown character set '";
    problem.append(charsetName);
    problem.append("' (cp437, utf8 or auto)");
    return false;
  }
  // The text rule for every file the door reads: a misspelt one would leave it to each file.
  Str255 textRule = dos::GetEnv("DOOR_TEXT");
  dos::LineEnds rule;
  if (!dos::ParseTextRule(textRule.str().c_str(), rule)) {
    problem = "ERROR: DOOR_TEXT: unknown text rule '";
    problem.append(textRule);
    problem.append("' (dos or unix; unset, each file's first line end decides)");
    return false;
  }
  return true;
}

bool AttachLinesFromEnvironment(Str255& problem) {
  RouteHangUpsToLines();
  static bool registered = false;
  // Registered before any line opens: a line attached before a later one is refused is still
  // flushed and closed at the end of the run.
  if (!registered) {
    registered = true;
    idle::AddBeforeWait(FlushLines);
    dos::AddFinalWork(CloseLines);
  }
  problem.clear();
  // The caller's character set, for every line. A local logon has no caller to ask.
  Charset charset = Charset::kCp437;
  if (!TextSettingsFromEnvironment(charset, problem)) return false;
  bool localLogon =
      dos::ParamCount() >= 2 && (dos::ParamStr(2) == "/L" || dos::ParamStr(2) == "/l");
  if (charset == Charset::kAuto && localLogon) charset = Charset::kCp437;
  SetLineCharset(charset);
  // The first refusal ends the attaching: the door will not start, so a later listening line
  // must not wait for a caller first.
  for (int com = 1; com <= 4; ++com) {
    char name[] = "DOOR_COMn";
    name[8] = static_cast<char>('0' + com);
    Str255 setting = dos::GetEnv(name);
    if (setting.empty()) continue;
    Str255 error = LineSettingError(com);
    if (!error.empty() || !AttachLine(com, LineSettingOf(com), setting.view(), error)) {
      // Ends with "!" as every report of a start-up that stops does.
      problem = "ERROR: ";
      problem.append(name);
      problem.append(": ");
      problem.append(error);
      problem.append("!");
      return false;
    }
  }
  return true;
}

}  // namespace quenlow::host
