// Software interrupts as the door's platform answers them on Linux: a plain DOS 6.22 with no
// multitasker of the PC kind. The video BIOS (10h) belongs to the screen model.
#include "platform/hardware.h"
#include "platform/pc/idle_observer.h"
#include "platform/pc/machine.h"

namespace quenlow::pc {

void VideoBios(Registers& regs);  // platform/pc/video_bios.cpp

namespace {

SoftwareInterrupt testHandler = nullptr;
int haltIdleCount = 0;

constexpr std::uint8_t kDosMajor = 6, kDosMinor = 22;
// HLT waits for the next interrupt; the timer's comes within one tick, about 55 ms.
constexpr int kHaltWaitMs = 55;

bool ValidDate(int year, int month, int day) {
  static constexpr int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1980 || year > 2099 || month < 1 || month > 12 || day < 1) return false;
  bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  if (month == 2 && !leap) return day <= 28;
  return day <= kDays[month - 1];
}

void Dos(Registers& r) {
  switch (r.ah()) {
    case 0x30:  // get DOS version: major in AL, minor in AH; OEM and serial number 0
      r.ax = static_cast<std::uint16_t>(kDosMajor | (kDosMinor << 8));
      r.bx = 0;
      r.cx = 0;
      break;
    case 0x2B:  // set date: CX year, DH month, DL day. The host's clock is never set.
      r.set_al(ValidDate(r.cx, r.dx >> 8, r.dx & 0xFF) ? 0x00 : 0xFF);
      break;
    default:
      break;  // the door's other DOS services are reached through platform/dos.h
  }
}

void Multiplex(Registers& r) {
  if (r.ax == 0x1600) r.set_al(0x00);  // no Windows in enhanced mode
  // 1680h (release time slice) is not supported: AX stays as it was.
}

}  // namespace

void Intr(std::uint8_t n, Registers& regs) {
  if (n == 0x10) {
    VideoBios(regs);
    return;
  }
  if (SoftwareInterrupt t = testHandler) {
    t(n, regs);
    return;
  }
  switch (n) {
    case 0x21:
      Dos(regs);
      break;
    case 0x2F:
      Multiplex(regs);
      break;
    default:
      break;  // 15h and the rest: nothing answers
  }
}

void HaltIdle() {
  ++haltIdleCount;
  EnableInterrupts();
  ReportWait(kHaltWaitMs);
}

void SetSoftwareInterruptForTest(SoftwareInterrupt handler) {
  testHandler = handler;
}

int HaltIdleCount() {
  return haltIdleCount;
}

namespace detail {
void ResetSoftwareInterrupts() {
  testHandler = nullptr;
  haltIdleCount = 0;
}
}  // namespace detail

}  // namespace quenlow::pc
