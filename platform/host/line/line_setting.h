// What a DOOR_COMn value says, parsed once: every later decision (which line to open, whether
// the sysop's console is a caller's terminal, how a signal is meant) reads this description.
//   a device path (/dev/ttyS0)  a serial port through termios
//   fd:N[,raw]                  an inherited descriptor (the caller's socket), telnet unless raw
//   stdio                       the caller on standard input and output
//   listen:HOST:PORT[,raw]      waits for one telnet caller before the door starts
//   connect:HOST:PORT[,raw]     connects to a peer
// Any of them may end in ",irq=N" when the door is told to use a nonstandard IRQ for the port.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/host/line/line_layer.h"
#include "quenlow/str255.h"

namespace quenlow::host {

enum class LineSource : std::uint8_t { kNone, kDevice, kFd, kStdio, kListen, kConnect };

struct LineSetting {
  LineSource source = LineSource::kNone;
  bool telnet = false;  // fd, listen and connect speak telnet unless ",raw" is given
  int irq = -1;         // ",irq=N": 0..15, -1 when not given
  int fd = -1;          // fd:N
  int port = 0;         // listen and connect: 1..65535
  char text[256] = {};  // the device path, or the host of listen and connect (no brackets)
};

// Parses one DOOR_COMn value. False with the reason in error when it names nothing usable.
// Nothing is opened: an fd:N that is not open is found only when the line is attached.
bool ParseLineSetting(std::string_view setting, LineSetting& out, Str255& error);

// DOOR_COM1..DOOR_COM4 read and parsed, once per run (again after ForgetLineSettings). A
// variable that is unset, or names nothing usable, has source kNone; its error is kept.
const LineSetting& LineSettingOf(int com);
const Str255& LineSettingError(int com);
void ForgetLineSettings();

// True when a caller's line is on standard input and output.
bool CallerOnStdio();
// True when any DOOR_COMn names a line (a remote caller is expected).
bool AnyCallerLine();
// True when fd is the same terminal, socket or file as one of the callers' lines, named by
// DOOR_COMn or attached (the same device, or the same inode): such a descriptor must never be
// the sysop's console, nor a program's standard I/O.
bool IsCallerLine(int fd);

// True when descriptors a and b stand for the same terminal, socket or file (as IsCallerLine
// compares them).
bool SameTerminalOrFile(int a, int b);

// One line for people: "COM1: the inherited socket 5 (telnet)" and the like.
void DescribeLineSetting(int com, const LineSetting& s, char* out, int size);

// An IPv4 address in the one form inet_pton takes, four decimal numbers 0..255 without leading
// zeros between three dots, into its four bytes in order; false for anything else. Without the
// C library: its address parsing sits alone on pages a door would otherwise never map.
bool ParseDottedQuad(std::string_view text, std::uint8_t (&out)[4]);

}  // namespace quenlow::host
namespace host = quenlow::host;
