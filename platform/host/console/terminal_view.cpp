// Drawing the PC's screen on one peer without blocking the door.
#include "platform/host/console/terminal_view.h"

#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "platform/clock/real_clock.h"
#include "platform/pc/screen.h"

namespace quenlow::host {
namespace {

constexpr std::int64_t kBellIntervalNs = 250'000'000;

ssize_t WriteSome(const ScreenView& v, const char* p, std::size_t n) {
  if (v.isSocket) return send(v.fd, p, n, MSG_NOSIGNAL | MSG_DONTWAIT);
  return write(v.fd, p, n);
}

}  // namespace

bool ViewWrite(ScreenView& v, const char* p, std::size_t n, int waitMs) {
  if (v.fd < 0 || v.gone) return false;
  std::int64_t until = MonotonicNs() + static_cast<std::int64_t>(waitMs) * 1000000;
  while (n > 0) {
    ssize_t w = WriteSome(v, p, n);
    if (w > 0) {
      p += w;
      n -= static_cast<std::size_t>(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      std::int64_t left = until - MonotonicNs();
      if (left > 0) {
        pollfd pf{v.fd, POLLOUT, 0};
        poll(&pf, 1, static_cast<int>(left / 1000000) + 1);
        continue;
      }
    } else {
      v.gone = true;  // EIO, EPIPE: the peer went away; nothing more is drawn
    }
    v.torn = true;
    v.screens->frames[v.last].drawn = false;
    return false;
  }
  return true;
}

Frame& ViewCompose(ScreenView& v) {
  Frame& next = v.screens->frames[1 - v.last];
  ComposeFrame(pc::DisplayMemory(), pc::CursorRow(), pc::CursorColumn(), pc::CursorVisible(),
               v.rows, v.cols, next);
  return next;
}

void ViewRender(ScreenView& v, int waitMs) {
  if (v.fd < 0 || v.gone) return;
  if (v.torn) {
    v.torn = false;
    ViewWrite(v, "\x18", 1);  // cancels a sequence the cut drawing left open
  }
  Frame& next = v.screens->frames[1 - v.last];
  RenderDiff(v.screens->frames[v.last], next, v.screens->render);
  v.last = 1 - v.last;
  ViewWrite(v, v.screens->render.bytes, v.screens->render.size, waitMs);

  std::uint32_t bells = pc::BellCount();
  if (bells != v.bellsSeen) {
    v.bellsSeen = bells;
    std::int64_t now = MonotonicNs();
    if (now - v.lastBellNs >= kBellIntervalNs) {
      v.lastBellNs = now;
      ViewWrite(v, "\a", 1);
    }
  }
}

void ViewForget(ScreenView& v) {
  v.screens->frames[v.last].drawn = false;
}

void ViewReset(ScreenView& v, ViewScreens& screens, int fd, bool isSocket) {
  v.screens = &screens;
  v.fd = fd;
  v.isSocket = isSocket;
  v.gone = v.torn = false;
  v.rows = 25;
  v.cols = 80;
  for (Frame& f : screens.frames) new (&f) Frame;
  new (&screens.render) RenderOutput;
  v.last = 0;
  v.bellsSeen = pc::BellCount();
  v.lastBellNs = 0;
}

}  // namespace quenlow::host
