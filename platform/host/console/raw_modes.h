// A sysop's terminal in raw mode: no echo, no line editing, no signal keys, no flow control, no
// CR/NL mapping either way, no output processing, 8 bits. The rest of its modes stay as found.
#pragma once

#include <termios.h>

#include "platform/host/console/console_layer.h"

namespace quenlow::host {

// vmin: 0 for a terminal that is polled (reads never block), 1 for one read only when ready.
inline termios SysopRawModes(const termios& from, cc_t vmin) {
  termios raw = from;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = vmin;
  raw.c_cc[VTIME] = 0;
  return raw;
}

}  // namespace quenlow::host
namespace host = quenlow::host;
