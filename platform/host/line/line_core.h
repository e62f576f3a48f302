// One host line: the descriptors, the rings between the line's thread and the program's, the
// receive side's decoder and the thread that moves bytes between the descriptor and the rings.
#pragma once

#include <termios.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "platform/host/line/line_charset.h"
#include "platform/host/line/line_layer.h"
#include "platform/host/line/line_telnet.h"

namespace quenlow::host::detail {

enum class LineKind : std::uint8_t { kDevice, kSocket, kStream };

// Output leaves in blocks: the door fills one while the thread sends the one before. A block is
// due when it holds kOutSize bytes (or has waited its few milliseconds).
constexpr int kOutSize = 4096;
// The ring the blocks live in: what the door may have written and the caller not yet taken.
constexpr std::uint32_t kRingSize = 2 * kOutSize;
static_assert((kRingSize & (kRingSize - 1)) == 0, "the ring's positions wrap by a mask");
// What one read takes from the descriptor; the rest waits in the kernel until the receive ring
// has room, which keeps the memory a flood can cost at this.
constexpr int kReadSize = 4096;
// The caller's bytes on their way to the UART: the line thread writes, the program thread reads.
constexpr std::uint32_t kInSize = 4 * kReadSize;
static_assert((kInSize & (kInSize - 1)) == 0, "the ring's positions wrap by a mask");
// What the program thread hands the UART at one look: no more than a door's ring (1 KB) takes
// at once when the door has read everything before.
constexpr int kServiceBytes = 512;
// The longest a byte waits in the output buffer before the thread sends it.
constexpr std::int64_t kFlushAfterNs = 3000000;

// A line's buffers, apart from its slot: the slots' start-up constructor writes each slot, and
// the buffers of a slot no line uses (three of four, as a rule) stay untouched, no memory of the
// process, as do a used line's until bytes move through them. A byte is read only after it was
// written.
struct LineBuffers {
  alignas(64) std::uint8_t ring[kRingSize];  // the door's output
  alignas(64) std::uint8_t in[kInSize];      // the caller's bytes on their way to the UART
  // One read from the descriptor, and one more byte: a UTF-8 character broken off before.
  alignas(64) std::uint8_t rx[kReadSize + 1];
};

struct HostLine {
  explicit HostLine(LineBuffers& b) : buffers(&b), ring(b.ring), in(b.in), rx(b.rx) {}
  HostLine(const HostLine&) = delete;
  HostLine& operator=(const HostLine&) = delete;

  LineBuffers* const buffers;  // the slot's own, for good (ClearLine keeps them)
  int com = 0;
  LineKind kind = LineKind::kStream;
  int inFd = -1, outFd = -1;
  bool ownsFds = true;
  int savedInFlags = -1, savedOutFlags = -1;  // file status flags to give back at close
  termios savedModes[2] = {};  // a terminal's modes (input side, output side) to give back
  bool modesSaved[2] = {false, false};
  bool telnet = false;
  Charset charset = Charset::kCp437;  // kUtf8: glyphs out, UTF-8 in (kAuto is settled at start)
  bool hasModemLines = false;         // a device whose DCD and CTS are real (not a pty)
  bool sawCarrier = false;            // DCD was up once: its drop is a hang-up
  std::atomic<int> wakeFd{-1};        // eventfd: wakes the thread
  std::thread thread;
  std::atomic<bool> stop{false};
  std::atomic<bool> hungUp{false};
  std::atomic<bool> hangUpRequested{false};  // SIGHUP: the thread drops carrier
  std::atomic<bool> flushNow{false};
  std::atomic<bool> roomWanted{false};     // the thread waits for room in the receive ring
  std::atomic<bool> modemNews{false};      // the modem lines (or carrier) changed since the look
  std::atomic<bool> doorWaits{false};      // the door found no room in the ring: wake it for room
  std::atomic<std::uint8_t> modemBits{0};  // CTS/DSR/DCD/RI read from a device

  // What the UART hooks ask of the thread: the device's modem control and line format (system
  // calls, made by the thread).
  std::atomic<int> mcrRequest{-1};              // MCR, or -1
  std::atomic<std::int32_t> formatRequest{-1};  // divisor << 8 | LCR, or -1

  // The door's output, without a lock: one writer (the door's THR writes, on the program's
  // thread) and one reader (the line's thread, or the program's once it has stopped). Positions
  // count bytes for ever and wrap by the mask: [head, taken) is the block being sent, [taken, tail)
  // the block filling. The bytes are in ring, at the end.
  // Each side's positions on a cache line of its own, so that one thread's writes never slow
  // the other's reads of what it alone writes.
  alignas(64) std::atomic<std::uint32_t> tail{0};  // the writer's: each byte's wire form at once
  std::uint8_t* const ring;                        // the door's output (buffers->ring)
  std::atomic<std::int64_t> fillSinceNs{0};        // when the filling block got its first byte
  std::uint32_t headSeen = 0;  // the writer's own: head when it last looked (room only grows)
  bool plainBytes = true;      // the writer's own: no UTF-8, each byte as it is (telnet: but FFh)
  alignas(64) std::atomic<std::uint32_t> taken{0};  // the reader's: where the filling block starts
  std::atomic<std::uint32_t> head{0};               // the reader's: the next byte to write out
  // The caller's bytes after telnet and the character set: the line thread writes [inHead,
  // inTail), the program thread hands them to the UART at its next look (the bytes: in, at the
  // end).
  alignas(64) std::atomic<std::uint32_t> inTail{0};  // the line thread's
  alignas(64) std::atomic<std::uint32_t> inHead{0};  // the program thread's
  bool receiveStalled = false;                       // the program thread's: the FIFO had no room

  // The writer's own: the encoder for a UTF-8 caller.
  CharsetEncoder encoder;
  bool callerTakesAnsi = false;  // the door has sent this caller an escape sequence

  // The line thread's own.
  std::uint8_t replies[sizeof(TelnetDecoder::replies)] = {};  // telnet's answers, sent between
  int replyPos = 0, replyLen = 0;                             // the door's blocks
  int rxPos = 0, rxLen = 0;  // what rx, at the end, holds of the last read
  TelnetDecoder decoder;
  CharsetDecoder utf8In;
  std::int64_t utf8InSinceNs = 0;  // when the incomplete character's last byte came
  CharsetProbe probe;              // DOOR_CHARSET=auto: the terminal's late answer
  std::uint8_t* const in;          // buffers->in
  std::uint8_t* const rx;          // buffers->rx
};

std::int64_t HostNowNs();
// The caller's bytes (after telnet) as the door's: for a UTF-8 caller, UTF-8 turned into code
// page 437 (out has room for n + 1). Returns the bytes made.
int ToCodePage437(HostLine& line, const std::uint8_t* in, int n, std::uint8_t* out);
void Wake(HostLine& line);
void HangUp(HostLine& line);
// The modem lines changed (or carrier dropped): the program thread hears of it at its next look.
void ModemNews(HostLine& line);
// A SIGHUP came before a line was attached (HangUpLines): the line to come starts hung up.
bool HangUpPending();

// Devices (line_device.cpp): termios and the modem lines.
bool OpenDevice(HostLine& line, const char* path, int& err);
void DeviceLineFormat(HostLine& line, std::uint16_t divisor, std::uint8_t lcr);
// The divisor latch and LCR as termios flags: speed (divisor 0 leaves it), size, stop bits,
// parity.
void ApplyLineFormat(termios& t, std::uint16_t divisor, std::uint8_t lcr);
void DeviceModemControl(HostLine& line, std::uint8_t mcr);
// Reads the modem lines into modemBits; false when carrier was up and has dropped.
bool DeviceReadModemLines(HostLine& line);
// The termios speed nearest to a bit rate.
unsigned NearestSpeed(long rate, long& chosenRate);

// Starts a line whose descriptors are set up: settles DOOR_CHARSET=auto by asking the caller's
// terminal, hooks the line to the UART model and starts its thread.
void StartLine(HostLine& line);
HostLine* LineSlot(int com);
// A program takes the line (line_handover.cpp): the thread sends what the door wrote (at most
// waitNs for a caller who reads nothing), then stops; the line is the caller's program's until
// ResumeLine starts the thread again. Bytes the thread had read and not yet handed to the door
// stay for it.
void PauseLine(HostLine& line, std::int64_t waitNs);
void ResumeLine(HostLine& line);
// Back to an unused slot (its thread stopped, descriptors closed by the caller).
void ClearLine(HostLine& line);
// Modes and descriptor flags given back as they were (async-signal-safe).
void GiveBackModes(HostLine& line);

}  // namespace quenlow::host::detail
namespace host = quenlow::host;
