// Closing the door's descriptors in a child before exec.
#include "platform/host/process/child_fds.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace quenlow::host {
namespace {

// One record of getdents64, read in place.
struct DirentHead {
  std::uint64_t ino;
  std::int64_t off;
  unsigned short reclen;
  unsigned char type;
  char name[1];
};

int ParseFd(const char* name) {
  if (!*name) return -1;
  long v = 0;
  for (const char* p = name; *p; ++p) {
    if (*p < '0' || *p > '9' || v > 100000000) return -1;
    v = v * 10 + (*p - '0');
  }
  return static_cast<int>(v);
}

}  // namespace

bool CloseDescriptorsAbove2ByWalk() {
  int dir = open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  // Closing while reading the folder may move its entries: passes until one closes nothing.
  for (bool closedAny = true; closedAny;) {
    closedAny = false;
    if (lseek(dir, 0, SEEK_SET) != 0) break;
    alignas(8) char buf[4096];
    for (;;) {
      long n = syscall(SYS_getdents64, dir, buf, sizeof buf);
      if (n <= 0) break;
      for (long at = 0; at < n;) {
        const auto* d = reinterpret_cast<const DirentHead*>(buf + at);
        at += d->reclen;
        int fd = ParseFd(d->name);
        if (fd > 2 && fd != dir) {
          close(fd);
          closedAny = true;
        }
      }
    }
  }
  close(dir);
  return true;
}

void CloseDescriptorsAbove2() {
#ifdef SYS_close_range
  if (syscall(SYS_close_range, 3u, ~0u, 0u) == 0) return;
#endif
  if (CloseDescriptorsAbove2ByWalk()) return;
  rlimit lim{};
  long top = 65536;
  if (getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY)
    top = static_cast<long>(lim.rlim_cur);
  for (long fd = 3; fd < top; ++fd) close(static_cast<int>(fd));
}

void MarkCloseOnExec(int fd) {
  int flags = fcntl(fd, F_GETFD);
  if (flags >= 0) fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

}  // namespace quenlow::host
