// What an attached sysop's program and the door say to each other over the attach socket.
//
// The door speaks first, one line: kGreetingOk, or kGreetingRefused and the reason, then '\n'
// (a refused client is then closed). After an accepted greeting the door sends only screens,
// each one message of kScreenMessageSize bytes:
//   'S'                          the type
//   2 bytes                      the cursor's shape, big-endian (bit 5 of the first byte hides it)
//   row, column                  the cursor, whole-screen, from 0
//   flags                        bit 0: the PC's bell rang; the other bits are 0
//   4000 bytes                   video memory: 80 by 25 cells of character, then attribute
// The client draws them with its own renderer: whatever a peer sends, all that can reach the
// sysop's terminal is code page 437 glyphs in PC colours.
//
// The client sends messages of a type byte, a length byte and that many bytes:
//   'K' 1..255 bytes  what the sysop's terminal typed, raw (the door decodes the keys)
//   'W' 4 bytes       the terminal's size: rows, then columns, each big-endian 16-bit, 1..9999
// Anything else is garbage, and the door drops the client.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/host/attach/attach_layer.h"

namespace quenlow::host {

inline constexpr char kGreetingOk[] = "quenlow-attach 2 ok";
inline constexpr char kGreetingRefused[] = "quenlow-attach 2 refused: ";
inline constexpr std::uint8_t kMsgKeys = 'K';
inline constexpr std::uint8_t kMsgSize = 'W';
inline constexpr int kMaxTerminalSide = 9999;
inline constexpr std::uint8_t kMsgScreen = 'S';
inline constexpr std::size_t kScreenCells = 4000;
inline constexpr std::size_t kScreenMessageSize = 6 + kScreenCells;
inline constexpr std::uint8_t kScreenBell = 0x01;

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

// One screen as the door shows it.
struct AttachScreen {
  std::uint16_t cursorShape = 0x0607;
  int cursorRow = 0, cursorCol = 0;  // 0..255
  bool bell = false;
  bool CursorVisible() const { return (cursorShape & 0x2000) == 0; }
  // Last and without an initialiser, so that a screen in static storage costs no memory until
  // one is written into it (value-initialise, AttachScreen s{}, for zero cells).
  std::uint8_t cells[kScreenCells];
};

// The door's screen message, into out (kScreenMessageSize bytes); the length written.
std::size_t EncodeScreenMessage(const AttachScreen& screen, std::uint8_t* out);

// The client's reading of the door's screens, with bounded state.
struct ScreenParser {
  std::uint8_t buf[kScreenMessageSize] = {};
  std::size_t have = 0;
  bool garbage = false;
};

enum class ScreenEvent { kNone, kScreen, kGarbage };

// Takes bytes from p (n of them) until a whole screen is in: then kScreen with the screen in out
// and used the bytes taken (the rest is for the next call). kGarbage when the bytes are not a
// screen (and for good after that); kNone when all n were taken and the screen is not whole.
ScreenEvent ScreenParseBytes(ScreenParser& p, const std::uint8_t* bytes, std::size_t n,
                             std::size_t& used, AttachScreen& out);

}  // namespace quenlow::host
namespace host = quenlow::host;
