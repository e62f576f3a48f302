// What an attached sysop's program and the door say to each other over the attach socket.
//
// The door speaks first, one line: kGreetingOk, or kGreetingRefused and the reason, then '\n'
// (a refused client is then closed). After an accepted greeting the door sends only the bytes
// of its screen renderer (UTF-8 glyphs, SGR colours, cursor moves, erase), ready for a terminal.
//
// The client sends messages of a type byte, a length byte and that many bytes:
//   'K' 1..255 bytes  what the sysop's terminal typed, raw (the door decodes the keys)
//   'W' 4 bytes       the terminal's size: rows, then columns, each big-endian 16-bit, 1..9999
// Anything else is garbage, and the door drops the client.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/host/host_layer.h"

namespace host {

inline constexpr char kGreetingOk[] = "quenlow-attach 1 ok";
inline constexpr char kGreetingRefused[] = "quenlow-attach 1 refused: ";
inline constexpr std::uint8_t kMsgKeys = 'K';
inline constexpr std::uint8_t kMsgSize = 'W';
inline constexpr int kMaxTerminalSide = 9999;

// The door's reading of the client's messages, a byte at a time with bounded state.
struct AttachParser {
  std::uint8_t type = 0;
  int need = -1;  // bytes of the body still to come; -1: a type byte is next, -2: a length
  std::uint8_t body[255] = {};
  int have = 0;
};

enum class AttachEvent { kNone, kKeys, kSize, kGarbage };

struct AttachMessage {
  AttachEvent event = AttachEvent::kNone;
  const std::uint8_t* keys = nullptr;  // kKeys: into the parser's body
  int keyCount = 0;
  int rows = 0, cols = 0;  // kSize
};

// Takes one byte; a whole message (or garbage) is reported in out. After kGarbage the parser
// stays in error and reports kGarbage for every later byte.
void AttachParseByte(AttachParser& p, std::uint8_t byte, AttachMessage& out);

// The client's messages, into out (room for 2 + 255 bytes); the length written.
std::size_t EncodeKeysMessage(const std::uint8_t* keys, std::size_t n, std::uint8_t* out);
std::size_t EncodeSizeMessage(int rows, int cols, std::uint8_t* out);

}  // namespace host
