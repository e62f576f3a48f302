// A caller's line handed to a program and taken back (line_handover.h).
//
// While the program runs the line's own thread is stopped: nothing of the door's passes. One
// thread, the relay, is the line's meanwhile: on a telnet line it moves bytes between the
// caller's socket and the program's pty through the telnet codec (what the program writes has
// FFh doubled, what the caller sends is stripped of commands); on any other line it only
// watches the descriptor for the caller's going, and a device's carrier. It stops once the
// program has ended and its last bytes have gone, or when the caller hangs up.
#include "platform/host/line/line_handover.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

#include "platform/host/line/line_core.h"
#include "platform/host/process/signals.h"
#include "platform/host/process/write_all.h"
#include "platform/idle.h"

namespace quenlow::host {
namespace {

using detail::HostLine;

// How long the door's last output may take to reach a caller before the program starts anyway,
// and the program's last output to reach the caller after it ended.
constexpr std::int64_t kFlushNs = 5'000'000'000;
constexpr int kLastOutputMs = 5000;
// How long the caller has to answer the binary-mode requests.
constexpr int kNegotiateMs = 3000;
// After the program ended, its pty is read until it closes or stays empty this long (a child it
// left running holds the slave open).
constexpr int kDrainQuietMs = 200;
constexpr int kModemPollMs = 20;

struct HandOver {
  HostLine* line = nullptr;
  bool telnet = false;
  int master = -1, slave = -1;  // the program's pty (telnet)
  int pidfd = -1;
  int stopFd = -1;  // eventfd: TakeLineBack stops the relay
  int inFlags = -1, outFlags = -1;
  termios modes[2] = {};
  bool modesSaved[2] = {false, false};
  bool askedSendBinary = false, askedTakeBinary = false;  // requested here: undone after
  std::thread relay;
  std::atomic<bool> hungUp{false};
  std::atomic<bool> done{false};
  // The relay's own.
  int toCallerPos = 0, toCallerLen = 0;
  int toProgramPos = 0, toProgramLen = 0;
  // Last and without an initialiser (only [pos, len) is ever read): a door that never hands its
  // line to a program keeps the 12 KB untouched, no memory of the process.
  std::uint8_t toCaller[2 * detail::kReadSize + 64];
  std::uint8_t toProgram[detail::kReadSize];
};

HandOver over;

bool HangUpNow(HostLine& l) {
  return detail::HangUpPending() || l.hangUpRequested.load() || l.hungUp.load();
}

void CallerGone(HandOver& h) {
  detail::HangUp(*h.line);
  h.hungUp = true;
  idle::WakeUp();
}

ssize_t SendToCaller(HostLine& l, const std::uint8_t* p, std::size_t n) {
  if (l.kind == detail::LineKind::kSocket) return ::send(l.outFd, p, n, MSG_NOSIGNAL);
  return ::write(l.outFd, p, n);
}

bool Transient(int err) {
  return err == EAGAIN || err == EWOULDBLOCK || err == EINTR;
}

// The program's bytes in telnet's form: FFh doubled, and a CR followed by NUL while the caller
// has not agreed to take binary.
void EncodeForCaller(HandOver& h, const std::uint8_t* p, int n) {
  bool binary = h.line->decoder.callerTakesBinary;
  for (int i = 0; i < n; ++i) {
    std::uint8_t out[2];
    int k = TelnetEncode(p[i], out);
    if (!binary && p[i] == 0x0D) out[k++] = 0x00;
    std::memcpy(h.toCaller + h.toCallerLen, out, static_cast<std::size_t>(k));
    h.toCallerLen += k;
  }
}

void QueueDecoderReplies(HandOver& h) {
  TelnetDecoder& d = h.line->decoder;
  int room = static_cast<int>(sizeof h.toCaller) - h.toCallerLen;
  if (d.replyBytes > 0 && d.replyBytes <= room) {
    std::memcpy(h.toCaller + h.toCallerLen, d.replies, static_cast<std::size_t>(d.replyBytes));
    h.toCallerLen += d.replyBytes;
  }
  d.replyBytes = 0;
}

void DrainEventFd(int fd) {
  std::uint64_t count;
  while (::read(fd, &count, sizeof count) > 0) {
  }
}

// The relay's loop. Reads from the caller only while the program runs and has taken what came
// before, so that what the caller sends after the program ended stays in the kernel for the door.
void Relay(HandOver* handOver) {
  HandOver& h = *handOver;
  HostLine& l = *h.line;
  bool programEnded = false;
  bool ptyClosed = !h.telnet;
  std::int64_t quietSince = -1;
  while (!h.hungUp.load()) {
    if (HangUpNow(l)) {
      CallerGone(h);
      break;
    }
    if (h.telnet && programEnded && ptyClosed && h.toCallerPos >= h.toCallerLen) break;
    if (!h.telnet && programEnded) break;
    pollfd set[6];
    int n = 0;
    set[n++] = {h.stopFd, POLLIN, 0};
    set[n++] = {l.wakeFd.load(), POLLIN, 0};
    int pidSlot = -1, inSlot = -1, outSlot = -1;
    if (!programEnded && h.pidfd >= 0) {
      pidSlot = n;
      set[n++] = {h.pidfd, POLLIN, 0};
    }
    if (h.telnet) {
      short in = (!programEnded && h.toProgramPos >= h.toProgramLen) ? POLLIN : 0;
      short out = h.toCallerPos < h.toCallerLen ? POLLOUT : 0;
      // Not looked at while the program has bytes still to take: a caller gone meanwhile would
      // keep the poll ready.
      short inEvents = static_cast<short>(in | (l.outFd == l.inFd ? out : 0));
      if (inEvents) {
        inSlot = n;
        set[n++] = {l.inFd, inEvents, 0};
      }
      if (l.outFd != l.inFd && out) {
        outSlot = n;
        set[n++] = {l.outFd, out, 0};
      }
      short m = 0;
      bool room = static_cast<int>(sizeof h.toCaller) - h.toCallerLen >= 2 * 1024 + 64 ||
                  h.toCallerPos >= h.toCallerLen;
      if (!ptyClosed && room) m |= POLLIN;
      if (!programEnded && h.toProgramPos < h.toProgramLen) m |= POLLOUT;

      set[n++] = {h.master, m, 0};
    } else {
      // Only the caller's going: the program reads and writes the descriptor itself.
      inSlot = n;
      set[n++] = {l.inFd, static_cast<short>(l.kind == detail::LineKind::kSocket ? POLLRDHUP : 0),
                  0};
      if (l.outFd != l.inFd) {
        outSlot = n;
        set[n++] = {l.outFd, 0, 0};
      }
    }
    int timeout = -1;
    if (l.hasModemLines) timeout = kModemPollMs;
    if (programEnded && !ptyClosed) timeout = kDrainQuietMs;
    int r = poll(set, static_cast<nfds_t>(n), timeout);
    if (r < 0) continue;
    if (set[1].revents & POLLIN) DrainEventFd(set[1].fd);
    if (l.hasModemLines && !detail::DeviceReadModemLines(l)) {
      CallerGone(h);
      break;
    }
    if (pidSlot >= 0 && set[pidSlot].revents) {
      programEnded = true;
      quietSince = detail::HostNowNs();
      idle::WakeUp();
    }
    if (!h.telnet) {
      short gone = POLLHUP | POLLERR | POLLNVAL | POLLRDHUP;
      if ((set[inSlot].revents & gone) || (outSlot >= 0 && (set[outSlot].revents & gone))) {
        CallerGone(h);
        break;
      }
      continue;
    }
    // The caller's bytes, decoded, to the program.
    if (inSlot >= 0 && (set[inSlot].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) &&
        !programEnded && h.toProgramPos >= h.toProgramLen) {
      std::uint8_t raw[detail::kReadSize];
      ssize_t got = ::read(l.inFd, raw, sizeof raw);
      if (got == 0 || (got < 0 && !Transient(errno))) {
        CallerGone(h);
        break;
      }
      if (got > 0) {
        h.toProgramLen = TelnetDecode(l.decoder, raw, static_cast<int>(got), h.toProgram);
        h.toProgramPos = 0;
        QueueDecoderReplies(h);
      }
    }
    if (!programEnded && h.toProgramPos < h.toProgramLen) {
      ssize_t w = ::write(h.master, h.toProgram + h.toProgramPos,
                          static_cast<std::size_t>(h.toProgramLen - h.toProgramPos));
      if (w > 0) h.toProgramPos += static_cast<int>(w);
    }
    // The program's bytes, encoded, to the caller.
    if (!ptyClosed && static_cast<int>(sizeof h.toCaller) - h.toCallerLen >= 2 * 1024 + 64) {
      std::uint8_t raw[1024];
      ssize_t got = ::read(h.master, raw, sizeof raw);
      if (got > 0) {
        EncodeForCaller(h, raw, static_cast<int>(got));
        quietSince = detail::HostNowNs();
      } else if (got == 0 || !Transient(errno)) {
        ptyClosed = true;  // EIO: every holder of the slave has closed it
      } else if (programEnded &&
                 detail::HostNowNs() - quietSince >= std::int64_t{kDrainQuietMs} * 1000000) {
        ptyClosed = true;  // the program is gone and nothing more comes
      }
    }
    if (h.toCallerPos < h.toCallerLen) {
      ssize_t w = SendToCaller(l, h.toCaller + h.toCallerPos,
                               static_cast<std::size_t>(h.toCallerLen - h.toCallerPos));
      if (w > 0) {
        h.toCallerPos += static_cast<int>(w);
        if (h.toCallerPos >= h.toCallerLen) h.toCallerPos = h.toCallerLen = 0;
      } else if (w < 0 && !Transient(errno)) {
        CallerGone(h);
        break;
      }
    }
    if (set[0].revents & POLLIN) {
      // TakeLineBack: the program has ended (the door saw it); what is left for the caller goes
      // within a deadline there.
      DrainEventFd(h.stopFd);
      if (!programEnded) quietSince = detail::HostNowNs();
      programEnded = true;
    }
  }
  h.done = true;
  idle::WakeUp();
}

void SendCommand(HostLine& l, std::uint8_t verb) {
  const std::uint8_t command[3] = {kTelnetIac, verb, kOptionBinary};
  WriteAll(l.outFd, command, sizeof command, 1000);
}

// Asks the caller for binary both ways, where it is not on already, and reads its answers (at
// most kNegotiateMs); data bytes meanwhile are the program's.
void NegotiateBinary(HandOver& h) {
  HostLine& l = *h.line;
  TelnetDecoder& d = l.decoder;
  if (!d.callerSendsBinary) {
    SendCommand(l, kTelnetDo);
    h.askedSendBinary = true;
  }
  if (!d.callerTakesBinary) {
    SendCommand(l, kTelnetWill);
    h.askedTakeBinary = true;
  }
  std::int64_t until = detail::HostNowNs() + std::int64_t{kNegotiateMs} * 1000000;
  while (!(d.callerSendsBinary && d.callerTakesBinary) && h.toProgramLen < detail::kReadSize / 2) {
    std::int64_t left = until - detail::HostNowNs();
    if (left <= 0 || HangUpNow(l)) return;
    pollfd p{l.inFd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left / 1000000) + 1) <= 0) continue;
    std::uint8_t raw[256];
    ssize_t got = ::read(l.inFd, raw, sizeof raw);
    if (got == 0 || (got < 0 && !Transient(errno))) {
      detail::HangUp(l);
      return;
    }
    if (got < 0) continue;
    h.toProgramLen += TelnetDecode(d, raw, static_cast<int>(got), h.toProgram + h.toProgramLen);
    if (d.replyBytes > 0)
      WriteAll(l.outFd, d.replies, static_cast<std::size_t>(d.replyBytes), 1000);
    d.replyBytes = 0;
  }
}

bool OpenProgramPty(HandOver& h, Str255& problem) {
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  char name[128];
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 ||
      ptsname_r(master, name, sizeof name) != 0) {
    problem = Str255("cannot make a pty for the program: ");
    problem.append(std::strerror(errno));
    if (master >= 0) ::close(master);
    return false;
  }
  int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) {
    problem = Str255("cannot open the program's pty: ");
    problem.append(std::strerror(errno));
    ::close(master);
    return false;
  }
  termios t{};
  tcgetattr(slave, &t);
  cfmakeraw(&t);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  tcsetattr(slave, TCSANOW, &t);
  winsize size{};
  size.ws_row = 24;
  size.ws_col = 80;
  ioctl(slave, TIOCSWINSZ, &size);
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  h.master = master;
  h.slave = slave;
  return true;
}

// The descriptor blocking for the program (the door keeps its lines non-blocking), its flags
// and modes kept to give back.
void MakeBlocking(int fd, int& saved) {
  saved = fcntl(fd, F_GETFL);
  if (saved >= 0) fcntl(fd, F_SETFL, saved & ~O_NONBLOCK);
}

void ResetHandOver() {
  over.line = nullptr;
  over.telnet = false;
  over.master = over.slave = over.pidfd = over.stopFd = -1;
  over.inFlags = over.outFlags = -1;
  over.modesSaved[0] = over.modesSaved[1] = false;
  over.askedSendBinary = over.askedTakeBinary = false;
  over.hungUp = false;
  over.done = false;
  over.toCallerPos = over.toCallerLen = over.toProgramPos = over.toProgramLen = 0;
}

}  // namespace

bool HandLineToProgram(int com, ProgramLine& program, Str255& problem) {
  HostLine* l = detail::LineSlot(com);
  if (!l || !l->thread.joinable()) {
    problem = Str255("the caller's line is not open");
    return false;
  }
  ResetHandOver();
  over.line = l;
  detail::PauseLine(*l, kFlushNs);
  if (l->hungUp.load()) {
    detail::ResumeLine(*l);
    over.line = nullptr;
    problem = Str255("the caller has hung up");
    return false;
  }
  over.telnet = l->telnet;
  if (over.telnet && !OpenProgramPty(over, problem)) {
    detail::ResumeLine(*l);
    over.line = nullptr;
    return false;
  }
  over.stopFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (over.telnet) {
    l->decoder.program = true;
    l->decoder.afterCr = false;
    NegotiateBinary(over);
    program.in = program.out = over.slave;
    program.terminal = true;
    return true;
  }
  for (int i = 0; i < 2; ++i) {
    int fd = i == 0 ? l->inFd : l->outFd;
    if (i == 1 && fd == l->inFd) break;
    over.modesSaved[i] = isatty(fd) && tcgetattr(fd, &over.modes[i]) == 0;
  }
  MakeBlocking(l->inFd, over.inFlags);
  if (l->outFd != l->inFd) MakeBlocking(l->outFd, over.outFlags);
  program.in = l->inFd;
  program.out = l->outFd;
  program.terminal = false;
  return true;
}

void WatchProgramLine(int pidfd) {
  if (!over.line) return;
  over.pidfd = pidfd;
  if (over.slave >= 0) {
    ::close(over.slave);
    over.slave = -1;
  }
  sigset_t async = ProgramThreadSignals(), before;
  pthread_sigmask(SIG_BLOCK, &async, &before);
  over.relay = std::thread(Relay, &over);
  pthread_setname_np(over.relay.native_handle(), "quenlow-relay");
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

bool ProgramLineHungUp() {
  return over.line && over.hungUp.load();
}

void TakeLineBack() {
  if (!over.line) return;
  HostLine& l = *over.line;
  if (over.relay.joinable()) {
    // The relay sends what the program wrote last; a caller who takes none of it within the
    // deadline has it dropped.
    std::int64_t until = detail::HostNowNs() + std::int64_t{kLastOutputMs} * 1000000;
    std::uint64_t one = 1;
    ssize_t written = ::write(over.stopFd, &one, sizeof one);
    (void)written;
    while (!over.done.load() && detail::HostNowNs() < until) poll(nullptr, 0, 5);
    if (!over.done.load()) {
      over.hungUp = true;  // the caller reads nothing: the relay gives up
      std::uint64_t one = 1;
      ssize_t n = ::write(over.stopFd, &one, sizeof one);
      (void)n;
    }
    over.relay.join();
  }
  if (over.slave >= 0) ::close(over.slave);
  if (over.master >= 0) ::close(over.master);
  if (over.stopFd >= 0) ::close(over.stopFd);
  if (over.telnet) {
    TelnetDecoder& d = l.decoder;
    // What the caller sent that the program never took is the door's.
    int left = over.toProgramLen - over.toProgramPos;
    if (left > 0 && l.rxPos >= l.rxLen) {
      l.rxLen = detail::ToCodePage437(l, over.toProgram + over.toProgramPos, left, l.rx);
      l.rxPos = 0;
    }
    d.program = false;
    d.afterCr = false;
    // The caller's telnet modes as they were before the program.
    if (!l.hungUp.load()) {
      if (over.askedSendBinary && d.callerSendsBinary) SendCommand(l, kTelnetDont);
      if (over.askedTakeBinary && d.callerTakesBinary) SendCommand(l, kTelnetWont);
    }
  } else {
    for (int i = 0; i < 2; ++i) {
      if (!over.modesSaved[i]) continue;
      tcsetattr(i == 0 ? l.inFd : l.outFd, TCSANOW, &over.modes[i]);
    }
    // In the reverse order: where both are one open file, the output side's were saved after
    // the input side's change, and the input side's are the ones from before.
    if (over.outFlags >= 0) fcntl(l.outFd, F_SETFL, over.outFlags);
    if (over.inFlags >= 0) fcntl(l.inFd, F_SETFL, over.inFlags);
  }
  detail::ResumeLine(l);
  ResetHandOver();
}

}  // namespace quenlow::host
