// The line thread and the UART hooks of a host line.
//
// The thread waits in poll() on the descriptor and an eventfd, and only moves bytes: received
// bytes go through the telnet decoder and the character set into the receive ring, and the
// program thread is told (pc::RequestService, idle::WakeUp); output comes out of the output ring
// and goes to the descriptor. Both rings have one writer and one reader and no lock. The UART
// hooks run on the program thread: they fill the output ring, and at the program thread's next
// look (the service hook) hand the received bytes to the UART's FIFO, whose interrupt the door's
// handler takes there and then. termios and the modem lines are the thread's to set.
#include "platform/host/line/line_core.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>

#include "platform/big_data.h"
#include "platform/clock/real_clock.h"
#include "platform/hardware.h"
#include "platform/host/line/lines.h"
#include "platform/host/process/signals.h"
#include "platform/idle.h"
#include "platform/pc/uart16550.h"

namespace quenlow::host {
namespace detail {
namespace {

QUENLOW_BIG_DATA LineBuffers buffers[4];
HostLine lines[4] = {HostLine(buffers[0]), HostLine(buffers[1]), HostLine(buffers[2]),
                     HostLine(buffers[3])};
std::atomic<int> attachedLines{0};
std::atomic<bool> hangUpPending{false};  // SIGHUP came: every line drops carrier
// Each started line's eventfd, for the signal handler: kept apart from the slots, which a
// failed attach or a close puts back to new (a handler must never read a slot half reset).
std::atomic<int> wakeFds[4] = {-1, -1, -1, -1};
// The line threads' counters, on cache lines of their own: the program thread's hot state (the
// machine's flags) never shares one with what a line thread writes for every write.
struct alignas(64) LineCounters {
  std::atomic<long> threadPasses{0};
  std::atomic<long> writeCalls{0};
  std::atomic<long> bytesWritten{0};
};
LineCounters counters;
std::atomic<long>& threadPasses = counters.threadPasses;
std::atomic<long>& writeCalls = counters.writeCalls;
std::atomic<long>& bytesWritten = counters.bytesWritten;
// How often a device's modem lines are read while nothing else happens.
constexpr int kModemPollMs = 20;

HostLine& Of(void* c) {
  return *static_cast<HostLine*>(c);
}

// The filling block's bytes (what is due to be taken).
int FillLen(const HostLine& l) {
  return static_cast<int>(l.tail.load(std::memory_order_acquire) -
                          l.taken.load(std::memory_order_acquire));
}

// The ring's room as the writer last saw it: while the thread sends one block the door fills
// the next, up to the ring. The thread's head is read again only when that room is short.
int SeenRoom(const HostLine& l) {
  return static_cast<int>(kRingSize - (l.tail.load(std::memory_order_relaxed) - l.headSeen));
}

int FreeRoom(HostLine& l) {
  l.headSeen = l.head.load(std::memory_order_acquire);
  return SeenRoom(l);
}

// Room for n more bytes, looking at the thread's head only when the room seen is short.
bool HasRoom(HostLine& l, int n) {
  return SeenRoom(l) >= n || FreeRoom(l) >= n;
}

// The block being sent still has bytes to go.
bool Sending(const HostLine& l) {
  return l.head.load(std::memory_order_relaxed) != l.taken.load(std::memory_order_relaxed);
}

// The room one more byte of the door's can take in the buffer: its telnet doubling, or the
// longest UTF-8 form it may become.
int RoomForAByte(const HostLine& l) {
  return l.charset == Charset::kUtf8 ? kEncodeMax : 2;
}

// A character a UTF-8 caller left incomplete is given up after this long without its next byte.
constexpr std::int64_t kTornCharacterNs = 100'000'000;

// ---- UART hooks: run from the door's register accesses ---------------------------------------

// A block starts: its few-ms clock, read before the byte is visible to the thread.
[[gnu::noinline]] void StartBlock(HostLine& l) {
  l.fillSinceNs.store(HostNowNs(), std::memory_order_relaxed);
}

// The thread is woken when a block starts, and once when a whole block is due, which it sends
// while the door goes on filling the ring.
[[gnu::noinline]] void WakeForBlock(HostLine& l, bool first) {
  if (!first) l.flushNow.store(true, std::memory_order_relaxed);
  Wake(l);
}

// The writer's end of the ring, after the byte's wire form went in at the tail: it becomes
// visible at once.
inline void Publish(HostLine& l, std::uint32_t t, std::uint32_t n) {
  std::uint32_t taken = l.taken.load(std::memory_order_acquire);
  bool first = t == taken;
  if (first) [[unlikely]]
    StartBlock(l);
  l.tail.store(t + n, std::memory_order_release);
  if (first || (t + n - taken >= kOutSize && !l.flushNow.load(std::memory_order_relaxed)))
      [[unlikely]]
    WakeForBlock(l, first);
}

void Put(HostLine& l, const std::uint8_t* wire, int n) {
  std::uint32_t t = l.tail.load(std::memory_order_relaxed);
  // The ring's address in a local: a byte stored may alias the slot, which would have the
  // pointer read again for every byte.
  std::uint8_t* ring = l.ring;
  for (int i = 0; i < n; ++i) ring[(t + static_cast<std::uint32_t>(i)) & (kRingSize - 1)] = wire[i];
  Publish(l, t, static_cast<std::uint32_t>(n));
}

// A byte of the door's that goes on the wire as it is: no UTF-8, and not telnet's FFh (doubled).
bool GoesAsItIs(const HostLine& l, std::uint8_t byte) {
  return l.plainBytes && (byte != 0xFF || !l.telnet);
}

// A byte written to THR, in any form the line needs: the caller's character set, telnet's
// doubling, the first byte of a block, a hang-up, no room.
[[gnu::noinline]] void TransmitAnyByte(HostLine& l, std::uint8_t byte) {
  if (l.hungUp.load(std::memory_order_relaxed)) return;  // nobody to send to: discarded at once
  // The door sends escape sequences only to a caller who takes ANSI; such a caller's form feed
  // becomes a clear that also homes the cursor.
  if (byte == 0x1B) l.callerTakesAnsi = true;
  if (GoesAsItIs(l, byte)) {     // the byte as it is, as on most lines
    if (!HasRoom(l, 1)) return;  // THRE was not waited for: an overrun, as on the wire
    Put(l, &byte, 1);
    return;
  }
  std::uint8_t wire[kEncodeMax];
  int n = 1;
  wire[0] = byte;
  CharsetEncoder before = l.encoder;
  if (l.charset == Charset::kUtf8) n = EncodeForCaller(l.encoder, byte, l.callerTakesAnsi, wire);
  // Telnet doubles FFh among the bytes that go on the wire.
  std::uint8_t onWire[2 * kEncodeMax];
  int len = 0;
  for (int i = 0; i < n; ++i) {
    if (l.telnet) {
      len += TelnetEncode(wire[i], onWire + len);
    } else {
      onWire[len++] = wire[i];
    }
  }
  if (!HasRoom(l, len)) {  // THRE was not waited for: an overrun, as on the wire
    l.encoder = before;
    return;
  }
  Put(l, onWire, len);
}

// A byte written to THR, on the program's thread; the line thread only reads what it publishes.
// Most bytes go as they are into a block already started, with room seen: that case first, with
// nothing but the ring's own loads and store.
void Transmit(void* c, std::uint8_t byte) {
  HostLine& l = Of(c);
  std::uint32_t t = l.tail.load(std::memory_order_relaxed);
  if (GoesAsItIs(l, byte) && byte != 0x1B && t - l.headSeen < kRingSize &&
      !l.hungUp.load(std::memory_order_relaxed)) {
    std::uint32_t taken = l.taken.load(std::memory_order_acquire);
    // Within a block already started, and short of a whole one or with the thread told of it.
    if (t != taken && (t + 1 - taken < kOutSize || l.flushNow.load(std::memory_order_relaxed))) {
      l.ring[t & (kRingSize - 1)] = byte;
      l.tail.store(t + 1, std::memory_order_release);
      return;
    }
  }
  TransmitAnyByte(l, byte);
}

// No room: the door will wait, and the thread wakes it once a write makes room. The flag goes
// up before the second look, and the thread looks at it after moving head (both in one order
// for all threads), so a write between the two looks is never missed.
bool NoRoom(HostLine& l) {
  if (HasRoom(l, RoomForAByte(l))) return false;
  l.doorWaits.store(true);
  l.headSeen = l.head.load();
  return SeenRoom(l) < RoomForAByte(l);
}

// The door's bytes the ring takes for certain: THR's room, which the card counts down. After a
// hang-up everything is discarded at once, so there is always room.
int TransmitRoom(void* c) {
  HostLine& l = Of(c);
  constexpr int kHungUpRoom = 1 << 30;
  if (l.hungUp.load(std::memory_order_relaxed)) return kHungUpRoom;
  if (NoRoom(l)) return 0;
  return SeenRoom(l) / RoomForAByte(l);
}

std::uint8_t ModemLines(void* c) {
  HostLine& l = Of(c);
  bool hungUp = l.hungUp.load(std::memory_order_relaxed);
  std::uint8_t bits = l.hasModemLines ? l.modemBits.load(std::memory_order_relaxed)
                                      : static_cast<std::uint8_t>(pc::kMsrDsr | pc::kMsrCts);
  if (hungUp) return static_cast<std::uint8_t>((bits & ~pc::kMsrDcd) | pc::kMsrCts);
  // Sockets, streams and ptys have no modem lines: carrier is the open connection, and CTS
  // is room in the output buffer.
  if (!l.hasModemLines) bits |= pc::kMsrDcd;
  if (NoRoom(l)) bits &= static_cast<std::uint8_t>(~pc::kMsrCts);
  return bits;
}

// DTR and RTS, and the speed and format, are the thread's to set on the device.
void ModemControl(void* c, std::uint8_t mcr) {
  HostLine& l = Of(c);
  if (l.kind != LineKind::kDevice) return;
  l.mcrRequest.store(mcr);
  Wake(l);
}

void LineFormat(void* c, std::uint16_t divisor, std::uint8_t lcr) {
  HostLine& l = Of(c);
  if (l.kind != LineKind::kDevice) return;
  l.formatRequest.store(static_cast<std::int32_t>(divisor) << 8 | lcr);
  Wake(l);
}

// The FIFO has room again: bytes the service left for want of it go on at the next look.
void ReceiveRoom(void* c) {
  HostLine& l = Of(c);
  if (!l.receiveStalled) return;
  l.receiveStalled = false;
  pc::RequestService();
}

// The program thread's look at the line: changed modem lines first (a hang-up is seen before
// what came after it), then the caller's bytes into the FIFO while it takes them; each batch
// runs the door's handler, which empties the FIFO into the door's own ring.
void Service(void* c) {
  HostLine& l = Of(c);
  if (l.modemNews.load(std::memory_order_relaxed) && l.modemNews.exchange(false))
    pc::UartModemLinesChanged(l.com);
  int moved = 0;
  std::uint32_t head = l.inHead.load(std::memory_order_relaxed);
  std::uint32_t tail = l.inTail.load(std::memory_order_acquire);
  while (head != tail && moved < kServiceBytes) {
    std::uint32_t at = head & (kInSize - 1);
    int n = static_cast<int>(
        std::min({tail - head, kInSize - at, static_cast<std::uint32_t>(kServiceBytes - moved)}));
    int taken = pc::UartReceive(l.com, l.in + at, n);
    if (taken == 0) {
      l.receiveStalled = true;  // interrupts off, or nobody reads the FIFO yet
      break;
    }
    head += static_cast<std::uint32_t>(taken);
    moved += taken;
    l.inHead.store(head);  // room for the thread, before it is looked for (see StageReceived)
    tail = l.inTail.load(std::memory_order_acquire);
  }
  // The thread waits for room: woken once a whole read's worth is free, not for every look.
  if (moved > 0 && tail - head <= kInSize - kReadSize && l.roomWanted.load() &&
      l.roomWanted.exchange(false))
    Wake(l);
  // More than one look's worth waits: the next look takes it, and no wait sleeps meanwhile
  // (a wait with news waiting returns).
  if (head != tail && !l.receiveStalled) pc::RequestService();
}

// ---- The thread ---------------------------------------------------------------------------------

// The device's modem control and line format the door set since the last look; the format
// before any byte written after it is taken.
void ApplyDeviceRequests(HostLine& l) {
  // Looked at before taken: the thread's every pass writes nothing the program thread reads.
  int mcr = l.mcrRequest.load(std::memory_order_relaxed) < 0 ? -1 : l.mcrRequest.exchange(-1);
  if (mcr >= 0) DeviceModemControl(l, static_cast<std::uint8_t>(mcr));
  std::int32_t format =
      l.formatRequest.load(std::memory_order_relaxed) < 0 ? -1 : l.formatRequest.exchange(-1);
  if (format >= 0)
    DeviceLineFormat(l, static_cast<std::uint16_t>(format >> 8),
                     static_cast<std::uint8_t>(format & 0xFF));
}

// Makes the filling block the one being sent when it is due (the one before has gone); true
// when it did, which gives the door its whole room again.
bool TakeOutput(HostLine& l, bool force) {
  ApplyDeviceRequests(l);
  if (FillLen(l) == 0) return false;
  bool due = force || l.flushNow.load(std::memory_order_relaxed) || FillLen(l) >= kOutSize ||
             HostNowNs() - l.fillSinceNs.load(std::memory_order_relaxed) >= kFlushAfterNs;
  if (!due) return false;
  l.flushNow.store(false, std::memory_order_relaxed);
  l.taken.store(l.tail.load(std::memory_order_acquire), std::memory_order_release);
  return true;
}

// The telnet replies go out between the door's blocks, as soon as the block being sent has
// gone; replies that find the last ones still waiting are dropped, as a full buffer drops them.
void QueueReplies(HostLine& l) {
  if (l.decoder.replyBytes == 0) return;
  int room = static_cast<int>(sizeof l.replies) - l.replyLen;
  if (!l.hungUp && room >= l.decoder.replyBytes) {
    std::memcpy(l.replies + l.replyLen, l.decoder.replies,
                static_cast<std::size_t>(l.decoder.replyBytes));
    l.replyLen += l.decoder.replyBytes;
  }
  l.decoder.replyBytes = 0;
}

bool WriteFailedForGood(int err) {
  return err != EAGAIN && err != EWOULDBLOCK && err != EINTR;
}

// One write of up to two pieces; the bytes it took, 0 when the descriptor is full, -1 when the
// caller is gone.
ssize_t WriteOut(HostLine& l, const iovec* pieces, int count) {
  ssize_t w;
  if (l.kind == LineKind::kSocket) {
    msghdr m{};
    m.msg_iov = const_cast<iovec*>(pieces);
    m.msg_iovlen = static_cast<std::size_t>(count);
    w = ::sendmsg(l.outFd, &m, MSG_NOSIGNAL);
  } else {
    w = ::writev(l.outFd, pieces, count);
  }
  writeCalls.fetch_add(1, std::memory_order_relaxed);
  if (w > 0) {
    bytesWritten.fetch_add(w, std::memory_order_relaxed);
    return w;
  }
  if (w < 0 && !WriteFailedForGood(errno)) return 0;
  HangUp(l);  // EPIPE, ECONNRESET, EIO: the caller is gone
  return -1;
}

// The block being sent (in one write, though it wraps round the ring's end), then telnet's
// replies once it has gone, as far as the descriptor takes them; true while something is left.
bool WriteSome(HostLine& l) {
  std::uint32_t end = l.taken.load(std::memory_order_relaxed);
  std::uint32_t head = l.head.load(std::memory_order_relaxed);
  while (head != end) {
    std::uint32_t at = head & (kRingSize - 1);
    std::uint32_t first = std::min(end - head, kRingSize - at);
    iovec pieces[2] = {{l.ring + at, first}, {l.ring, end - head - first}};
    ssize_t w = WriteOut(l, pieces, pieces[1].iov_len > 0 ? 2 : 1);
    if (w <= 0) return w == 0;
    head += static_cast<std::uint32_t>(w);
    l.head.store(head);  // room for the door
    if (l.doorWaits.load() && l.doorWaits.exchange(false)) idle::WakeUp();
  }
  while (l.replyPos < l.replyLen) {
    iovec piece{l.replies + l.replyPos, static_cast<std::size_t>(l.replyLen - l.replyPos)};
    ssize_t w = WriteOut(l, &piece, 1);
    if (w <= 0) return w == 0;
    l.replyPos += static_cast<int>(w);
  }
  l.replyPos = l.replyLen = 0;
  return false;
}

// What the thread has to write now: the block being sent, or replies.
bool HasOutput(const HostLine& l) {
  return Sending(l) || l.replyLen > 0;
}

// The decoded bytes into the receive ring as it has room, and the program thread told. With no
// room the thread waits for the program thread's look to make some: the flag goes up before the
// second look at the room, and the program thread looks at it after moving inHead (both in one
// order for all threads), so room made between the two looks is never missed.
void StageReceived(HostLine& l) {
  if (l.rxPos >= l.rxLen) return;
  std::uint32_t tail = l.inTail.load(std::memory_order_relaxed);
  int moved = 0;
  for (int pass = 0; pass < 2 && l.rxPos < l.rxLen; ++pass) {
    if (pass == 1) l.roomWanted.store(true);
    int room = static_cast<int>(kInSize - (tail - l.inHead.load()));
    int n = std::min(room, l.rxLen - l.rxPos);
    // In locals: a byte stored may alias the slot, which would have them read for every byte.
    std::uint8_t* in = l.in;
    const std::uint8_t* from = l.rx + l.rxPos;
    for (int i = 0; i < n; ++i)
      in[(tail + static_cast<std::uint32_t>(i)) & (kInSize - 1)] = from[i];
    tail += static_cast<std::uint32_t>(n);
    l.rxPos += n;
    moved += n;
  }
  if (moved > 0) {
    l.inTail.store(tail, std::memory_order_release);
    pc::RequestService();
    idle::WakeUp();
  }
  if (l.rxPos >= l.rxLen) {
    l.rxPos = l.rxLen = 0;
    l.roomWanted = false;
  }
}

// What the caller sent, after telnet, as the door's bytes: a terminal's late answer to the
// character-set question swallowed, then the character set.
int CallerBytes(HostLine& l, const std::uint8_t* in, int n, std::uint8_t* out) {
  if (!CharsetProbeActive(l.probe)) return ToCodePage437(l, in, n, out);
  std::uint8_t kept[kReadSize + CharsetProbe::kHeldMax + 1];
  int k = 0;
  std::int64_t now = HostNowNs();
  for (int i = 0; i < n; ++i) k += CharsetProbeFeed(l.probe, in[i], now, kept + k);
  return ToCodePage437(l, kept, k, out);
}

void ReadSome(HostLine& l) {
  std::uint8_t raw[kReadSize];
  std::uint8_t plain[kReadSize];
  // A late answer may hand back a report's bytes held so far as well: read a little less.
  ssize_t r = ::read(l.inFd, raw,
                     CharsetProbeActive(l.probe) ? kReadSize - CharsetProbe::kHeldMax : kReadSize);
  if (r > 0) {
    int n = static_cast<int>(r);
    if (l.telnet) {
      n = TelnetDecode(l.decoder, raw, n, plain);
      QueueReplies(l);
    } else {
      std::memcpy(plain, raw, static_cast<std::size_t>(n));
    }
    l.rxLen = CallerBytes(l, plain, n, l.rx);
    l.rxPos = 0;
    return;
  }
  if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
  HangUp(l);  // end of file, ECONNRESET, EIO from a pty whose other side closed
}

int PollTimeout(HostLine& l) {
  int timeout = -1;
  // While a block still waits to leave, the next one cannot be taken, however old it is: the
  // thread then waits for room on the descriptor (POLLOUT) instead of spinning on the deadline.
  if (!HasOutput(l) && FillLen(l) > 0) {
    std::int64_t left =
        kFlushAfterNs - (HostNowNs() - l.fillSinceNs.load(std::memory_order_relaxed));
    timeout = left <= 0 ? 0 : static_cast<int>(left / 1000000) + 1;
  }
  if (l.hasModemLines && !l.hungUp && (timeout < 0 || timeout > kModemPollMs))
    timeout = kModemPollMs;
  // A UTF-8 character left incomplete, and the terminal's late answer, have their own clocks.
  std::int64_t due = -1;
  if (l.utf8In.need > 0) due = l.utf8InSinceNs + kTornCharacterNs;
  if (CharsetProbeActive(l.probe)) {
    std::int64_t tick = CharsetProbeNextTickNs(l.probe);
    if (due < 0 || tick < due) due = tick;
  }
  if (due >= 0) {
    std::int64_t left = due - HostNowNs();
    int ms = left <= 0 ? 0 : static_cast<int>(left / 1000000) + 1;
    if (timeout < 0 || ms < timeout) timeout = ms;
  }
  return timeout;
}

// The clocks of the caller's input: a stalled report or an incomplete character given up as
// input, once the door has taken what came before.
void InputClocks(HostLine& l) {
  if (l.rxPos < l.rxLen) return;
  std::int64_t now = HostNowNs();
  int n = 0;
  if (CharsetProbeActive(l.probe) && now >= CharsetProbeNextTickNs(l.probe)) {
    std::uint8_t back[kProbeOutMax];
    n = ToCodePage437(l, back, CharsetProbeTick(l.probe, now, back), l.rx);
  }
  if (n == 0 && l.utf8In.need > 0 && now - l.utf8InSinceNs >= kTornCharacterNs)
    n = FlushCallerInput(l.utf8In, l.rx);
  l.rxPos = 0;
  l.rxLen = n;
}

void Run(HostLine* line) {
  HostLine& l = *line;
  while (!l.stop.load()) {
    threadPasses.fetch_add(1, std::memory_order_relaxed);
    ApplyDeviceRequests(l);
    if (l.hangUpRequested.load() || hangUpPending.load()) HangUp(l);
    if (!l.hungUp) InputClocks(l);
    StageReceived(l);
    if (!HasOutput(l)) TakeOutput(l, false);
    if (HasOutput(l) && !l.hungUp) WriteSome(l);
    if (l.hasModemLines && !l.hungUp && !DeviceReadModemLines(l)) HangUp(l);

    pollfd set[3];
    int n = 0;
    set[n++] = {l.wakeFd.load(), POLLIN, 0};
    int inSlot = -1, outSlot = -1;
    bool wantInput = l.rxPos >= l.rxLen && !l.hungUp;
    bool wantOutput = HasOutput(l) && !l.hungUp;
    if (wantInput) {
      inSlot = n;
      set[n++] = {l.inFd, POLLIN, 0};
    }
    if (wantOutput) {
      if (wantInput && l.outFd == l.inFd) {
        set[inSlot].events |= POLLOUT;
        outSlot = inSlot;
      } else {
        outSlot = n;
        set[n++] = {l.outFd, POLLOUT, 0};
      }
    }
    int timeout = (HasOutput(l) && !wantOutput) ? 0 : PollTimeout(l);
    if (poll(set, static_cast<nfds_t>(n), timeout) < 0) continue;
    if (set[0].revents & POLLIN) {
      std::uint64_t count;
      while (::read(set[0].fd, &count, sizeof count) > 0) {
      }
    }
    if (inSlot >= 0 && (set[inSlot].revents & POLLNVAL)) HangUp(l);  // closed under us
    if (inSlot >= 0 && (set[inSlot].revents & (POLLIN | POLLHUP | POLLERR))) ReadSome(l);
    (void)outSlot;  // writes are retried at the top of the loop
  }
}

// The signals the door acts on (a hang-up, an end, a resize) go to the program's thread, never
// to a line's: the thread is started with them blocked.
void StartThread(HostLine& l) {
  sigset_t async = ProgramThreadSignals(), before;
  pthread_sigmask(SIG_BLOCK, &async, &before);
  l.thread = std::thread(Run, &l);
  // Named for the port, so that top -H and /proc tell the sysop which line a thread moves.
  char name[] = "quenlow-com?";
  name[sizeof name - 2] = static_cast<char>('0' + l.com);
  pthread_setname_np(l.thread.native_handle(), name);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace

std::int64_t HostNowNs() {
  return MonotonicNs();
}

int ToCodePage437(HostLine& l, const std::uint8_t* in, int n, std::uint8_t* out) {
  if (l.charset != Charset::kUtf8) {
    std::memcpy(out, in, static_cast<std::size_t>(n));
    return n;
  }
  l.utf8InSinceNs = HostNowNs();
  return DecodeBlockFromCaller(l.utf8In, in, n, out);
}

void Wake(HostLine& l) {
  std::uint64_t one = 1;
  ssize_t n = ::write(l.wakeFd.load(std::memory_order_relaxed), &one, sizeof one);
  (void)n;  // a full counter wakes the thread just as well
}

// The caller is gone: carrier drops, pending output is thrown away and nothing more is kept.
// Bytes received before still reach the door.
void HangUp(HostLine& l) {
  if (l.hungUp.exchange(true)) return;
  // The reader's side of the ring is emptied; a byte the door was putting in as carrier dropped
  // stays unsent, like every byte after it.
  std::uint32_t t = l.tail.load(std::memory_order_acquire);
  l.taken.store(t, std::memory_order_release);
  l.head.store(t, std::memory_order_release);
  l.replyPos = l.replyLen = 0;
  ModemNews(l);
}

void ModemNews(HostLine& l) {
  l.modemNews.store(true);
  pc::RequestService();
  idle::WakeUp();
}

// Modes and file status flags as they were before the door took the line; only calls a signal
// handler may make.
void GiveBackModes(HostLine& l) {
  if (l.modesSaved[0]) tcsetattr(l.inFd, TCSANOW, &l.savedModes[0]);
  if (l.modesSaved[1]) tcsetattr(l.outFd, TCSANOW, &l.savedModes[1]);
  if (l.savedInFlags >= 0) fcntl(l.inFd, F_SETFL, l.savedInFlags);
  if (l.savedOutFlags >= 0 && l.outFd != l.inFd) fcntl(l.outFd, F_SETFL, l.savedOutFlags);
}

void ClearLine(HostLine& l) {
  LineBuffers& b = *l.buffers;
  l.~HostLine();
  new (&l) HostLine(b);
}

HostLine* LineSlot(int com) {
  return com >= 1 && com <= 4 ? &lines[com - 1] : nullptr;
}

void StartLine(HostLine& l) {
  l.plainBytes = l.charset != Charset::kUtf8;
  l.wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  wakeFds[l.com - 1].store(l.wakeFd.load());
  pc::UartLine hooks;
  hooks.context = &l;
  hooks.transmit = Transmit;
  hooks.transmitRoom = TransmitRoom;
  hooks.modemLines = ModemLines;
  hooks.modemControl = ModemControl;
  hooks.lineFormat = LineFormat;
  hooks.receiveRoom = ReceiveRoom;
  hooks.service = Service;
  if (l.hasModemLines) DeviceReadModemLines(l);
  if (hangUpPending.load()) l.hangUpRequested = true;
  pc::AttachUartLine(l.com, hooks);
  StartThread(l);
  attachedLines.fetch_add(1);
}

void PauseLine(HostLine& l, std::int64_t waitNs) {
  if (!l.thread.joinable()) return;
  l.stop = true;
  Wake(l);
  l.thread.join();
  ApplyDeviceRequests(l);
  std::int64_t until = HostNowNs() + waitNs;
  while (!l.hungUp && (HasOutput(l) || TakeOutput(l, true)) && HostNowNs() < until) {
    if (WriteSome(l)) {
      pollfd p{l.outFd, POLLOUT, 0};
      poll(&p, 1, 50);
    }
  }
}

void ResumeLine(HostLine& l) {
  if (l.thread.joinable()) return;
  l.stop = false;
  StartThread(l);
}

bool HangUpPending() {
  return hangUpPending.load();
}

}  // namespace detail

using namespace detail;

void FlushLines() {
  for (HostLine& l : lines) {
    if (!l.thread.joinable()) continue;
    if (FillLen(l) > 0) {
      l.flushNow.store(true);
      Wake(l);
    }
  }
}

void CloseLines() {
  constexpr std::int64_t kLastFlushNs = 1000000000;
  for (HostLine& l : lines) {
    if (!l.thread.joinable()) continue;
    pc::DetachUartLine(l.com);
    l.stop = true;
    Wake(l);
    l.thread.join();
    ApplyDeviceRequests(l);  // the port's last modem control (DTR left as the door left it)
    // What the door wrote last still goes out, unless the caller is gone or stops reading.
    std::int64_t until = HostNowNs() + kLastFlushNs;
    while (!l.hungUp && (HasOutput(l) || TakeOutput(l, true)) && HostNowNs() < until) {
      if (WriteSome(l)) {
        pollfd p{l.outFd, POLLOUT, 0};
        poll(&p, 1, 50);
      }
    }
    attachedLines.fetch_sub(1);
    GiveBackModes(l);
    if (l.ownsFds) {
      if (l.inFd >= 0) ::close(l.inFd);
      if (l.outFd >= 0 && l.outFd != l.inFd) ::close(l.outFd);
    }
    wakeFds[l.com - 1].store(-1);
    ::close(l.wakeFd.load());
    ClearLine(l);
  }
  hangUpPending.store(false);
}

void HangUpLines() {
  // Only what a signal handler may do: a flag and a write to each line's eventfd, whose thread
  // then drops carrier; errno as it was.
  int saved = errno;
  hangUpPending.store(true);
  for (std::atomic<int>& wake : wakeFds) {
    int fd = wake.load();
    if (fd < 0) continue;
    std::uint64_t one = 1;
    ssize_t n = ::write(fd, &one, sizeof one);
    (void)n;
  }
  errno = saved;
}

bool LinesAttached() {
  return attachedLines.load() > 0;
}

void RestoreLinesFromSignal() {
  int saved = errno;
  for (int i = 0; i < 4; ++i)
    if (wakeFds[i].load() >= 0) GiveBackModes(lines[i]);
  errno = saved;
}

int LineFd(int com) {
  HostLine* l = LineSlot(com);
  return l ? l->inFd : -1;
}

long LineThreadPasses() {
  return threadPasses.load();
}

long LineWriteCalls() {
  return writeCalls.load();
}
long LineBytesWritten() {
  return bytesWritten.load();
}

}  // namespace quenlow::host
