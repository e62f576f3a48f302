// The screen side of the PC model: the display adapter's text memory, the cursor the video BIOS
// keeps, the CGA status and mode registers and the speaker. The console (platform/console.h)
// writes here; platform/host draws it on the sysop's terminal.
#pragma once

#include <cstdint>

#include "platform/hardware.h"
#include "platform/pc/pc_layer.h"

namespace quenlow::pc {

constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 25;
constexpr int kScreenBytes = kScreenColumns * kScreenRows * 2;

// The memory of the display that is installed: B800h on a colour adapter, B000h on a monochrome
// one (mode 7). The console writes it and the sysop sees it.
std::uint8_t* DisplayMemory();
std::uint16_t DisplaySegment();

// The video BIOS's cursor, whole-screen and counted from 0, and its shape (start scan line in
// the high byte, end in the low byte; bit 5 of the start line hides it).
int CursorRow();
int CursorColumn();
void SetCursorPosition(int row, int column);
std::uint16_t CursorShape();
bool CursorVisible();

// Interrupt 10h: function 01h sets the cursor shape from CX, 03h reads position (DH, DL) and
// shape (CX) of page BH. Other functions leave the registers as they are. pc::Intr calls it.
void VideoBios(Registers& regs);

// The CGA registers: 3DAh status (bit 3 vertical retrace, bit 0 display inactive) and 3D8h mode
// control (bit 3 video enable). The retrace comes round every few status reads, so a program
// that waits for it is never stuck; on a monochrome display there is no CGA and both read FFh.
std::uint8_t CgaStatusRead();
void CgaModeWrite(std::uint8_t value);
std::uint8_t CgaModeRegister();
bool DisplayEnabled();  // false while the program has turned video off through 3D8h
// Puts both registers on the port bus (called once; the bus keeps the registration).
void AttachCgaRegisters();

// The speaker: each BEL the console writes counts one beep.
void RingBell();
std::uint32_t BellCount();

// The host's observer of console output: called every few hundred characters written and on
// every scroll, so a long burst of output is drawn while it runs, not only when the door waits.
// Filled in by: host::StartTerminal (platform/host/console/terminal.cpp).
void SetScreenObserver(void (*observer)());
void NoteScreenWrite();  // the console's call; cheap (a counter) until the observer is due

// Tests: a machine started in this BIOS mode (7 monochrome, 3 colour), screen blank.
void SetStartupVideoModeForTest(std::uint8_t mode);
// Blank display memory (spaces in attribute 07h), cursor home with the mode's shape, CGA
// registers as the BIOS left them, bell count 0.
void ResetScreenForTest();

}  // namespace quenlow::pc
namespace pc = quenlow::pc;

namespace quenlow::pc {
// The host's keyboard: called by every key-pressed test to move typed keys into the console's
// queue (with crt::PushKey and friends).
// Filled in by: host::StartTerminal (platform/host/console/terminal.cpp).
void SetKeyboardPump(void (*pump)());
}  // namespace quenlow::pc
namespace pc = quenlow::pc;
