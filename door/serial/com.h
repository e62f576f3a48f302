// The serial port driver: opens one of COM1..COM4 by programming its 16550 (or 8250/16450)
// directly, receives through its own interrupt handler into a 1024-byte ring, and sends polled
// with CTS and XON/XOFF flow control.
#pragma once

#include <cstdint>

namespace quenlow::detail {
// ---- Port control ------------------------------------------------------------------------------
// Installs the receive handler and sets the UART up for port 1..4; any other number, or a port
// already open, changes nothing.
void ComOpen(std::int16_t port);
// A UART answers at the standard base of port 1..4 (nothing else is touched).
bool ComPortPresent(std::int16_t port);
// Undoes ComOpen but leaves DTR raised, so the BBS keeps the caller.
void ComClose();
// The receive FIFO's trigger level: 1, 4, 8 or 14 bytes; anything else turns the FIFO off.
void ComSetFifo(std::int16_t level);
// Bit rate through the divisor latch (115200 / rate); 0 leaves it as it was.
void ComSetBaud(std::int32_t rate);
// Character format: dataBits 5..8, parity 0 none / 1 even / 2 odd, stopBits 1..2. A value out of
// range leaves LCR as it was.
void ComSetLine(std::int16_t dataBits, std::int16_t parity, std::int16_t stopBits);
// ComSetBaud and ComSetLine, only while the port is open.
void ComSetup(std::int32_t rate, std::int16_t dataBits, std::int16_t parity, std::int16_t stopBits);
// The modem reports carrier (MSR DCD).
bool ComCarrier();

// ---- Receiving and sending ---------------------------------------------------------------------
// The hardware interrupt handler installed on the port's vector.
void ComInterrupt();
// At least one received byte is unread.
bool ComCharReady();
// The next received byte, removed from the ring; FFh when the ring is empty.
std::uint8_t ComReadChar();
// Sends one byte when CTS and the transmitter allow within the send limit; held while the
// caller's XOFF stands and carrier is present.
void ComSendChar(std::uint8_t ch);

// Back to the state at load: closed, empty ring (tests).
void ComResetForTest();
}  // namespace quenlow::detail
using namespace quenlow::detail;
