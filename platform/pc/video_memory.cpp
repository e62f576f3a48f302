// Text video memory of the PC model: a colour card at B800h or a monochrome card at B000h, as
// the BIOS mode at start says, and the BIOS data area's record of the CGA mode register.
#include <cstring>

#include "platform/big_data.h"
#include "platform/hardware.h"
#include "platform/pc/screen.h"

namespace quenlow::pc {
namespace {

// The BIOS's mode register value for 80x25 text: 80 columns, video on, blink (29h).
constexpr std::uint8_t kBiosTextModeValue = 0x29;

// Blank text (spaces in attribute 07h): the display as the BIOS leaves it at power-on.
struct BlankText {
  alignas(2) std::uint8_t bytes[kScreenBytes];
  constexpr BlankText() : bytes{} {
    for (int i = 0; i < kScreenBytes; i += 2) {
      bytes[i] = ' ';
      bytes[i + 1] = 0x07;
    }
  }
};

std::uint8_t startupMode = 3;
// Blank from load on by constant initialisation (no code runs for it).
constinit BlankText display;
// What a program reads and writes at a segment with no display memory behind it.
QUENLOW_BIG_DATA alignas(2) std::uint8_t scratch[kScreenBytes];
std::uint32_t bells = 0;
void (*observer)() = nullptr;
unsigned writesSinceObserver = 0;
// Often enough that a long burst is seen while it runs, rarely enough to cost nothing.
constexpr unsigned kWritesPerObservation = 512;

void BlankDisplay() {
  display = BlankText{};
}

}  // namespace

std::uint8_t StartupVideoMode() {
  return startupMode;
}

std::uint8_t BiosModeByte() {
  return kBiosTextModeValue;
}

std::uint16_t DisplaySegment() {
  return startupMode == 7 ? 0xB000 : 0xB800;
}

std::uint8_t* DisplayMemory() {
  return display.bytes;
}

std::uint8_t* VideoMemory(std::uint16_t segment) {
  return segment == DisplaySegment() ? display.bytes : scratch;
}

void RingBell() {
  ++bells;
}

std::uint32_t BellCount() {
  return bells;
}

void SetScreenObserver(void (*fn)()) {
  observer = fn;
}

void NoteScreenWrite() {
  if (++writesSinceObserver < kWritesPerObservation) return;
  writesSinceObserver = 0;
  if (observer) observer();
}

void ResetCursorForTest();
void ResetCgaForTest();

void SetStartupVideoModeForTest(std::uint8_t mode) {
  startupMode = mode;
  ResetScreenForTest();
}

void ResetScreenForTest() {
  BlankDisplay();
  std::memset(scratch, 0, sizeof scratch);
  bells = 0;
  writesSinceObserver = 0;
  ResetCursorForTest();
  ResetCgaForTest();
}

}  // namespace quenlow::pc
