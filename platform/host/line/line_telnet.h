// The telnet protocol on a caller's socket: what the caller sends is stripped of commands,
// option negotiation and sub-negotiation (with a fixed, small state, however long they run),
// and CR NUL and CR LF become CR; what the door sends has FFh doubled.
#pragma once

#include <cstdint>

#include "platform/host/line/line_layer.h"

namespace quenlow::host {

constexpr std::uint8_t kTelnetIac = 0xFF, kTelnetDont = 0xFE, kTelnetDo = 0xFD, kTelnetWont = 0xFC,
                       kTelnetWill = 0xFB, kTelnetSb = 0xFA, kTelnetSe = 0xF0;
constexpr std::uint8_t kOptionBinary = 0, kOptionEcho = 1, kOptionSga = 3;

struct TelnetDecoder {
  enum class State : std::uint8_t { kData, kIac, kOption, kSub, kSubIac };
  State state = State::kData;
  std::uint8_t verb = 0;  // DO, DONT, WILL or WONT while the option byte is awaited
  bool afterCr = false;   // a CR was passed on: a NUL or LF right after it is dropped
  bool answer = false;    // answer the caller's requests (the door is the listener)
  // A program on the line (DoorRunOnLine): every byte is the program's, CR LF too; a NUL after
  // CR is dropped only while the caller has not agreed to send binary.
  bool program = false;
  bool callerSendsBinary = false;  // the caller said WILL BINARY (and no WONT since)
  bool callerTakesBinary = false;  // the caller said DO BINARY (and no DONT since)
  // Replies waiting to be sent, three bytes each; more requests than fit are not answered.
  static constexpr int kMaxReplies = 8;
  std::uint8_t replies[kMaxReplies * 3] = {};
  int replyBytes = 0;
};

// Decodes n bytes from the caller into out (room for n bytes); returns the data bytes made.
int TelnetDecode(TelnetDecoder& d, const std::uint8_t* in, int n, std::uint8_t* out);

// One byte the door sends, as telnet puts it on the wire: FFh doubled, every other byte as it is.
// Returns the bytes written to out.
inline int TelnetEncode(std::uint8_t byte, std::uint8_t out[2]) {
  out[0] = byte;
  if (byte != kTelnetIac) return 1;
  out[1] = byte;
  return 2;
}

// The offer a listening door makes at connect: WILL ECHO, WILL SUPPRESS-GO-AHEAD, WILL BINARY
// and DO BINARY.
constexpr int kTelnetOfferSize = 12;
extern const std::uint8_t kTelnetOffer[kTelnetOfferSize];

}  // namespace quenlow::host
namespace host = quenlow::host;
