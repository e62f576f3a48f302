#include "platform/host/process/write_all.h"

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

#include "platform/clock/real_clock.h"

namespace quenlow::host {

bool WriteAll(int fd, const void* bytes, std::size_t n, int waitMs, bool (*stop)()) {
  struct stat st {};
  bool socket = fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
  const auto* p = static_cast<const std::uint8_t*>(bytes);
  std::int64_t until =
      waitMs < 0 ? -1 : MonotonicNs() + static_cast<std::int64_t>(waitMs) * 1000000;
  while (n > 0) {
    ssize_t w = socket ? ::send(fd, p, n, MSG_NOSIGNAL) : ::write(fd, p, n);
    if (w > 0) {
      p += w;
      n -= static_cast<std::size_t>(w);
      continue;
    }
    if (w < 0 && errno == EINTR) {
      if (stop && stop()) return false;
      continue;
    }
    if (w == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
    int ms = -1;
    if (until >= 0) {
      std::int64_t left = until - MonotonicNs();
      if (left <= 0) return false;
      ms = static_cast<int>(left / 1000000) + 1;
    }
    pollfd pf{fd, POLLOUT, 0};
    if (poll(&pf, 1, ms) < 0 && errno == EINTR && stop && stop()) return false;
  }
  return true;
}

}  // namespace quenlow::host
