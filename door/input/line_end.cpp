#include "door/input/caller_bytes.h"
#include "door/input/guarded_wait.h"
#include "door/input/line_input.h"
#include "door/input/local_keys.h"
#include "door/output/door_output.h"

namespace quenlow::detail {
namespace {

constexpr std::uint8_t kEsc = 27;

}  // namespace

bool EscapeSkip::Skips(std::uint8_t key) {
  switch (state) {
    case State::kNone:
      if (key == kEsc) state = State::kEsc;
      return key == kEsc;
    case State::kEsc:
      if (key == '[' || key == 'O') {
        state = State::kSequence;
        return true;
      }
      state = State::kNone;
      return Skips(key);  // a second ESC starts anew; anything else is an ordinary key
    case State::kSequence:
      // Parameters and intermediates (20h..3Fh) go on; a final byte (40h..7Eh) ends it, and
      // anything else ends it too and counts as typed.
      if (key >= 0x20 && key <= 0x3F) return true;
      state = State::kNone;
      return key >= 0x40 && key <= 0x7E;
  }
  return false;
}

void EraseOneCharacter() {
  DoorWrite("\b \b");
}

void ResetLineInputForTest() {
  ResetCallerBytesForTest();
  ResetLocalKeysForTest();
  ResetGuardForTest();
}
}  // namespace quenlow::detail
using namespace quenlow::detail;
