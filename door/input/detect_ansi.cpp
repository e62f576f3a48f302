#include "door/input/detect_ansi.h"

#include "door/core/door_info.h"
#include "door/output/door_output.h"
#include "door/serial/com.h"
#include "platform/call_log.h"
#include "platform/dos.h"
#include "platform/hardware.h"

namespace quenlow::detail {
namespace {

constexpr std::int32_t kTickChangesPerSecond = 18;
constexpr std::int16_t kEsc = 27;

// The device status request for the cursor position, then four BS, blank, BS triples that wipe
// out the "[6n" a terminal without ANSI shows.
constexpr char kRequest[] = "\x1b[6n\b \b\b \b\b \b\b \b";

}  // namespace
}  // namespace quenlow::detail
using namespace quenlow::detail;

std::int16_t WaitRemoteChar(std::int16_t seconds) {
  // Each read of the tick word is a platform poll, so this wait blocks briefly when idle.
  std::uint16_t last = pc::BiosTickWord();
  std::int32_t remaining = kTickChangesPerSecond * seconds;  // 32 bits: no overflow at 1821 s
  for (;;) {
    if (!ComCarrier()) {
      calllog::LogCallEnd("carrier lost");  // no message on the screens: the door just ends
      dos::Halt(0);
    }
    if (ComCharReady()) return ComReadChar();
    std::uint16_t now = pc::BiosTickWord();
    if (now != last) {
      // One observed change counts once, however far the word moved meanwhile.
      last = now;
      if (--remaining <= 0) return -1;
    }
  }
}

bool DetectAnsi() {
  if (door.baudRate == 0) return true;

  // What the caller typed before the request is no answer to it.
  while (ComCarrier() && ComCharReady()) ComReadChar();

  DoorWrite(Str255(std::string_view(kRequest, sizeof kRequest - 1)));

  std::int16_t first = WaitRemoteChar(door.baudRate < 2400 ? 6 : 3);
  if (first != kEsc) return false;  // a time-out or a keystroke; what followed stays in the ring

  // Swallow the rest of the report (ESC [ row ; column R) so none of it reaches the door as
  // typed input: everything until a second without a byte.
  while (ComCarrier()) {
    if (WaitRemoteChar(1) == -1) break;
  }
  return true;
}
