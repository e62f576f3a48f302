// The PC's hardware and BIOS as the door reaches them: I/O ports, the processor's interrupt
// flag, interrupt vectors, the BIOS data area, text video memory and the BIOS interrupts.
// On Linux these are served by the PC model in platform/pc/, bound to the host by platform/host/.
#pragma once

#include <cstdint>

namespace quenlow::pc {

// ---- I/O ports ------------------------------------------------------------------------------
// A port where no card answers reads FFh.
std::uint8_t PortIn(std::uint16_t port);
void PortOut(std::uint16_t port, std::uint8_t value);

// ---- The processor's interrupt flag and the interrupt vectors -------------------------------
// While interrupts are disabled no hardware interrupt is delivered; one raised meanwhile is
// delivered when they are enabled again.
void DisableInterrupts();
void EnableInterrupts();
bool InterruptsEnabled();

using InterruptHandler = void (*)();
InterruptHandler GetIntVec(std::uint8_t vector);
void SetIntVec(std::uint8_t vector, InterruptHandler handler);

// ---- Software interrupts --------------------------------------------------------------------
struct Registers {
  std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, flags = 0;
  std::uint8_t al() const { return ax & 0xFF; }
  std::uint8_t ah() const { return ax >> 8; }
  std::uint8_t ch() const { return cx >> 8; }
  std::uint8_t cl() const { return cx & 0xFF; }
  void set_al(std::uint8_t v) { ax = (ax & 0xFF00) | v; }
  void set_ah(std::uint8_t v) { ax = static_cast<std::uint16_t>((ax & 0x00FF) | (v << 8)); }
};
// Runs software interrupt n (10h video BIOS, 15h, 21h DOS, 2Fh multiplex).
void Intr(std::uint8_t n, Registers& regs);
inline void MsDos(Registers& regs) {
  Intr(0x21, regs);
}
// The OS/2 idle sequence: enable interrupts, HLT, followed by the bytes 35h CAh.
void HaltIdle();

// A software interrupt handler that tests install to answer as a multitasker would; nullptr
// puts back the platform's own answer.
using SoftwareInterrupt = void (*)(std::uint8_t n, Registers& regs);
void SetSoftwareInterruptForTest(SoftwareInterrupt handler);

// ---- BIOS data area -------------------------------------------------------------------------
std::uint16_t BiosTickWord();  // 0040:006Ch, low word of the timer tick count
std::uint8_t BiosModeByte();   // 0040:0065h, the value last written to the CGA mode register

// ---- Text video memory ----------------------------------------------------------------------
// The 4000 bytes (character, attribute) of the 80x25 text screen at segment B800h, or B000h on
// a monochrome display. A segment where no display memory is answers with a scratch area.
std::uint8_t* VideoMemory(std::uint16_t segment);
// The BIOS video mode at program start (7: monochrome).
std::uint8_t StartupVideoMode();

}  // namespace quenlow::pc
namespace pc = quenlow::pc;
