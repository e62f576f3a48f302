// The 16550 UART model at each COM base (3F8h, 2F8h, 3E8h, 2E8h) and the edge it offers to
// what sits behind it: a host line on Linux, a scripted caller in tests. A COM port without a
// line has no card: its ports read FFh.
#pragma once

#include <cstdint>

#include "platform/pc/pc_layer.h"

namespace quenlow::pc {

// Register offsets from the UART's base.
constexpr int kUartRbrThr = 0;  // receive buffer (read), transmit holding (write); DLL with DLAB
constexpr int kUartIer = 1;     // interrupt enable; DLM with DLAB
constexpr int kUartIirFcr = 2;  // interrupt identification (read), FIFO control (write)
constexpr int kUartLcr = 3;     // line control
constexpr int kUartMcr = 4;     // modem control
constexpr int kUartLsr = 5;     // line status
constexpr int kUartMsr = 6;     // modem status
constexpr int kUartScr = 7;     // scratch

// Bits.
constexpr std::uint8_t kIerReceived = 0x01, kIerThre = 0x02, kIerLineStatus = 0x04,
                       kIerModemStatus = 0x08;
constexpr std::uint8_t kLcrDlab = 0x80;
constexpr std::uint8_t kMcrDtr = 0x01, kMcrRts = 0x02, kMcrOut1 = 0x04, kMcrOut2 = 0x08,
                       kMcrLoop = 0x10;
constexpr std::uint8_t kLsrDataReady = 0x01, kLsrOverrun = 0x02, kLsrThre = 0x20, kLsrTemt = 0x40;
constexpr std::uint8_t kMsrCts = 0x10, kMsrDsr = 0x20, kMsrRi = 0x40, kMsrDcd = 0x80;
constexpr int kUartFifoSize = 16;

std::uint16_t ComBase(int com);  // 1..4; 0 for any other number

// What is behind a COM port. The hooks run on the program's thread, within the register access
// that calls for them (or within the line's service): they must be quick, must not block and
// must not touch the machine, except service, which hands the line's news to the card below.
// Filled in by: the host's line (platform/host/line/line_core.cpp), the tests' scripted line
// (platform/testing/test_line.cpp, without transmitRoom: always room) and the UART check's line
// (platform/testing/uart_ways.cpp).
struct UartLine {
  void* context = nullptr;
  // A byte written to THR.
  void (*transmit)(void* context, std::uint8_t byte) = nullptr;
  // How many more bytes THR takes for certain now (0: none). THRE and TEMT follow it, and CTS
  // on host lines: the card counts the bytes written against it and asks again once they are
  // used, so the line's room may only grow meanwhile.
  int (*transmitRoom)(void* context) = nullptr;
  // The modem lines: kMsrCts, kMsrDsr, kMsrRi, kMsrDcd. Asked again after UartModemLinesChanged,
  // or at an MSR read once the room is used up or granted anew: a line whose lines change other
  // than with its room says so with UartModemLinesChanged.
  std::uint8_t (*modemLines)(void* context) = nullptr;
  // MCR changed (DTR, RTS, OUT1, OUT2).
  void (*modemControl)(void* context, std::uint8_t mcr) = nullptr;
  // LCR written with DLAB off: the divisor latch and the character format now in force.
  void (*lineFormat)(void* context, std::uint16_t divisor, std::uint8_t lcr) = nullptr;
  // The receive FIFO has room again after a read of RBR.
  void (*receiveRoom)(void* context) = nullptr;
  // The line's news since the last look (received bytes, changed modem lines), handed to the
  // card with UartReceive and UartModemLinesChanged; run after RequestService, at the program
  // thread's next port access, wait or clock read.
  void (*service)(void* context) = nullptr;
};

// Puts a card at COM com's base with this line behind it; the UART starts as after power-on.
void AttachUartLine(int com, const UartLine& line);
void DetachUartLine(int com);
// The IRQ the card's jumper selects (standard: COM1/COM3 IRQ 4, COM2/COM4 IRQ 3).
void SetUartIrq(int com, int irq);

// ---- For the line behind the card, on the program's thread -----------------------------------
// Free places in the receive FIFO (1 while the FIFO is off, as on a 16450).
int UartReceiveRoom(int com);
// Puts at most the free room of bytes into the receive FIFO and returns how many it took; then
// delivers the received-data interrupt if the flow's interrupt flag allows it.
int UartReceive(int com, const std::uint8_t* bytes, int count);
// The modem lines changed: sets MSR's delta bits (and raises the modem-status interrupt when
// enabled).
void UartModemLinesChanged(int com);

// From any thread (also a signal handler): a line has news; the program thread runs the lines'
// service hooks at its next port access, wait or clock read. Only a flag is raised: whoever
// calls it also wakes the program thread if it may be waiting (idle::WakeUp).
void RequestService();

}  // namespace quenlow::pc
namespace pc = quenlow::pc;
