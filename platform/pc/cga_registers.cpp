// The CGA's status register (3DAh) and mode control register (3D8h).
#include "platform/hardware.h"
#include "platform/pc/port_bus.h"
#include "platform/pc/screen.h"

namespace quenlow::pc {
namespace {

constexpr std::uint8_t kRetrace = 0x08;
constexpr std::uint8_t kDisplayInactive = 0x01;
constexpr std::uint8_t kVideoEnable = 0x08;
// Status reads per frame, of which the last shows the vertical retrace. A real frame is much
// longer; what matters is that a wait for the retrace sees it both begin and end.
constexpr unsigned kReadsPerFrame = 4;

std::uint8_t modeRegister = 0x29;
unsigned statusReads = 0;

bool HasCga() {
  return StartupVideoMode() != 7;
}

}  // namespace

void ResetCgaForTest() {
  modeRegister = BiosModeByte();
  statusReads = 0;
}

std::uint8_t CgaStatusRead() {
  if (!HasCga()) return 0xFF;
  bool retrace = (++statusReads % kReadsPerFrame) == 0;
  // Bits 4 to 7 are not driven and read as 1 on the original card.
  std::uint8_t value = 0xF0;
  if (retrace) value |= kRetrace | kDisplayInactive;
  return value;
}

void CgaModeWrite(std::uint8_t value) {
  if (HasCga()) modeRegister = value;
}

std::uint8_t CgaModeRegister() {
  return modeRegister;
}

void AttachCgaRegisters() {
  static bool attached = false;
  if (attached) return;
  attached = AttachPorts(
                 0x3D8, 0x3D8, [](std::uint16_t) -> std::uint8_t { return 0xFF; },  // write-only
                 [](std::uint16_t, std::uint8_t v) { CgaModeWrite(v); }) &&
             AttachPorts(
                 0x3DA, 0x3DA, [](std::uint16_t) { return CgaStatusRead(); },
                 [](std::uint16_t, std::uint8_t) {});
}

bool DisplayEnabled() {
  return !HasCga() || (modeRegister & kVideoEnable) != 0;
}

}  // namespace quenlow::pc
