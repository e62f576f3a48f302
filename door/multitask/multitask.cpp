// Detection and release tables, indexed by kind. Kinds 1 to 4 ask the PC's software
// interrupts; kind 5 is the Linux host, where giving up the slice means blocking on the door's
// input descriptors until input arrives or a short deadline passes.
#include "door/multitask/multitask.h"

#include "platform/hardware.h"
#include "platform/idle.h"

namespace quenlow::detail {
namespace {

// The key wait notes when its watchdogs next come due, and the slice lasts until then; input
// from either side ends the wait at once, and the platform's own deadlines (a lone Esc's
// timeout) end it sooner. A loop that noted nothing gives up a second at most.
constexpr int kLinuxReleaseMs = 1000;

std::int16_t recordedKind = kMultitaskerNone;
bool linuxDetection = true;

bool NeverPresent() {
  return false;
}

bool DesqviewPresent() {
  pc::Registers r;
  r.ax = 0x2B01;  // set date to the impossible 4445h-53h-51h: "DESQ"
  r.cx = 0x4445;
  r.dx = 0x5351;
  pc::MsDos(r);
  return r.al() != 0xFF;
}

bool WindowsPresent() {
  pc::Registers r;
  r.ax = 0x1600;
  pc::Intr(0x2F, r);
  std::uint8_t v = r.al();
  return v != 0x00 && v != 0x01 && v != 0x80 && v != 0xFF && v >= 0x03;
}

void DosVersion(std::uint8_t& major, std::uint8_t& minor) {
  pc::Registers r;
  r.ax = 0x3000;
  pc::MsDos(r);
  major = r.al();
  minor = r.ah();
}

bool Os2v20Present() {
  std::uint8_t major, minor;
  DosVersion(major, minor);
  return major >= 20 && minor < 10;
}

bool Os2v21Present() {
  std::uint8_t major, minor;
  DosVersion(major, minor);
  return major >= 20 && minor >= 10;
}

bool LinuxPresent() {
#ifdef __linux__
  return linuxDetection;
#else
  return false;
#endif
}

void ReleaseNothing() {}

void ReleaseDesqview() {
  pc::Registers r;
  r.ax = 0x101A;  // onto DESQview's stack
  pc::Intr(0x15, r);
  r.ax = 0x1000;  // give up the slice
  pc::Intr(0x15, r);
  r.ax = 0x1025;  // back onto the program's stack
  pc::Intr(0x15, r);
}

void ReleaseVirtualMachine() {
  pc::Registers r;
  r.ax = 0x1680;
  pc::Intr(0x2F, r);
}

void ReleaseOs2Halt() {
  // AX = 0001h, DX = 0000h around HLT 35h CAh; DX is the caller's again afterwards, which
  // nothing here keeps in a register.
  pc::HaltIdle();
}

void ReleaseLinux() {
  idle::WaitUntilDue(kLinuxReleaseMs);
}

using Detect = bool (*)();
using Release = void (*)();
constexpr Detect kDetect[6] = {NeverPresent,  DesqviewPresent, WindowsPresent,
                               Os2v20Present, Os2v21Present,   LinuxPresent};
constexpr Release kRelease[6] = {ReleaseNothing,        ReleaseDesqview, ReleaseVirtualMachine,
                                 ReleaseVirtualMachine, ReleaseOs2Halt,  ReleaseLinux};

}  // namespace

std::int16_t DetectMultitasker() {
  for (std::int16_t kind = 1; kind <= kMultitaskerLinux; ++kind) {
    if (kDetect[kind]()) {
      recordedKind = kind;
      return kind;
    }
  }
  return kMultitaskerNone;
}

void ReleaseTimeSlice() {
  kRelease[recordedKind]();
}

void SetLinuxHostDetectionForTest(bool on) {
  linuxDetection = on;
}

void MultitaskResetForTest() {
  recordedKind = kMultitaskerNone;
  linuxDetection = true;
}
}  // namespace quenlow::detail
using namespace quenlow::detail;
