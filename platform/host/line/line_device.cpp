// A serial device through termios: the divisor latch sets the speed (the nearest the device
// knows), LCR the character format, MCR drives DTR and RTS, MSR reads the modem lines. A
// device without modem lines (a pty) has carrier for as long as it is open.
#include <errno.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/host/line/line_core.h"
#include "platform/pc/uart16550.h"

namespace quenlow::host::detail {
namespace {

struct Speed {
  long rate;
  speed_t code;
};
constexpr Speed kSpeeds[] = {{50, B50},         {75, B75},        {110, B110},     {134, B134},
                             {150, B150},       {200, B200},      {300, B300},     {600, B600},
                             {1200, B1200},     {1800, B1800},    {2400, B2400},   {4800, B4800},
                             {9600, B9600},     {19200, B19200},  {38400, B38400}, {57600, B57600},
                             {115200, B115200}, {230400, B230400}};

}  // namespace

unsigned NearestSpeed(long rate, long& chosenRate) {
  const Speed* best = &kSpeeds[0];
  // Halfway between two speeds the faster wins: the port may run above the modem's rate.
  for (const Speed& s : kSpeeds)
    if (std::labs(s.rate - rate) <= std::labs(best->rate - rate)) best = &s;
  chosenRate = best->rate;
  return static_cast<unsigned>(best->code);
}

bool OpenDevice(HostLine& l, const char* path, int& err) {
  int fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    err = errno;
    return false;
  }
  termios t{};
  if (tcgetattr(fd, &t) != 0) {
    err = ENOTTY;
    ::close(fd);
    return false;
  }
  l.savedModes[0] = t;  // given back exactly at close
  l.modesSaved[0] = true;
  cfmakeraw(&t);
  // The door watches DCD itself; CLOCAL keeps the kernel from hanging the line up under it.
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  if (tcsetattr(fd, TCSANOW, &t) != 0) {  // a line that cannot be made raw would echo and edit
    err = errno;
    ::close(fd);
    return false;
  }
  int bits = 0;
  l.hasModemLines = ioctl(fd, TIOCMGET, &bits) == 0;
  l.kind = LineKind::kDevice;
  l.inFd = l.outFd = fd;
  return true;
}

void ApplyLineFormat(termios& t, std::uint16_t divisor, std::uint8_t lcr) {
  if (divisor != 0) {  // a divisor of 0 leaves the speed as it was
    long chosen = 0;
    speed_t code = static_cast<speed_t>(NearestSpeed(115200L / divisor, chosen));
    cfsetispeed(&t, code);
    cfsetospeed(&t, code);
  }
  static constexpr tcflag_t kSizes[4] = {CS5, CS6, CS7, CS8};
  t.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD);
  t.c_cflag |= kSizes[lcr & 0x03];
  if (lcr & 0x04) t.c_cflag |= CSTOPB;
  if (lcr & 0x08) {
    t.c_cflag |= PARENB;
    if (!(lcr & 0x10)) t.c_cflag |= PARODD;
  }
}

// A speed or format the device refuses leaves it as it was, as a UART whose divisor the modem
// cannot follow: the call goes on, and the refusal is no reason to end it.
void DeviceLineFormat(HostLine& l, std::uint16_t divisor, std::uint8_t lcr) {
  termios t{};
  if (tcgetattr(l.outFd, &t) != 0) return;
  termios before = t;
  ApplyLineFormat(t, divisor, lcr);
  if (tcsetattr(l.outFd, TCSANOW, &t) != 0) tcsetattr(l.outFd, TCSANOW, &before);
}

void DeviceModemControl(HostLine& l, std::uint8_t mcr) {
  if (!l.hasModemLines) return;
  int dtr = TIOCM_DTR, rts = TIOCM_RTS;
  // A device that stops taking modem-line requests is gone (an unplugged USB adapter): that is
  // a hang-up.
  if (ioctl(l.outFd, (mcr & pc::kMcrDtr) ? TIOCMBIS : TIOCMBIC, &dtr) != 0 ||
      ioctl(l.outFd, (mcr & pc::kMcrRts) ? TIOCMBIS : TIOCMBIC, &rts) != 0) {
    if (errno == EIO || errno == ENODEV || errno == ENXIO) {
      l.hangUpRequested = true;  // carrier drops on the thread's next pass
      Wake(l);
    }
  }
}

bool DeviceReadModemLines(HostLine& l) {
  int bits = 0;
  if (ioctl(l.inFd, TIOCMGET, &bits) != 0) return true;
  std::uint8_t msr = static_cast<std::uint8_t>(
      ((bits & TIOCM_CTS) ? pc::kMsrCts : 0) | ((bits & TIOCM_DSR) ? pc::kMsrDsr : 0) |
      ((bits & TIOCM_RI) ? pc::kMsrRi : 0) | ((bits & TIOCM_CAR) ? pc::kMsrDcd : 0));
  std::uint8_t before = l.modemBits.exchange(msr);
  if (before != msr) ModemNews(l);
  bool carrier = bits & TIOCM_CAR;
  if (carrier) l.sawCarrier = true;
  return carrier || !l.sawCarrier;
}

}  // namespace quenlow::host::detail
