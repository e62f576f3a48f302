// One place the door's screen is drawn on: the sysop's local terminal or an attached sysop's
// connection. Both get the same frames and the same diff renderer; both are written without
// ever blocking the door: what the peer cannot take now is dropped, and the next drawing starts
// with CAN and redraws everything.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/host/console/console_layer.h"
#include "platform/host/console/terminal_render.h"

namespace quenlow::host {

// A view's screens and the bytes drawn: 88 KB, made by ViewReset (placement, no allocation)
// and apart from the view's state, which is set at start-up: until a reset nothing writes them,
// so a door without a terminal to draw on keeps every page of them untouched, no memory of the
// process.
struct ViewScreens {
  ViewScreens() {}
  union {
    Frame frames[2];
  };
  union {
    RenderOutput render;
  };
};

struct ScreenView {
  int fd = -1;
  bool isSocket = false;  // sent with MSG_NOSIGNAL: a closed peer is EPIPE, never SIGPIPE
  bool gone = false;      // the peer went away (EIO, EPIPE): nothing more is written
  bool torn = false;      // a drawing was cut short
  int rows = 25, cols = 80;
  int last = 0;  // screens->frames[last] is what the peer shows
  std::uint32_t bellsSeen = 0;
  std::int64_t lastBellNs = 0;
  ViewScreens* screens = nullptr;  // set by ViewReset; every other call needs a view reset
};

// Writes to the view's peer; waitMs lets the last pictures wait a little for a slow peer.
// False when the bytes did not all leave (the next drawing is then a full one).
bool ViewWrite(ScreenView& v, const char* p, std::size_t n, int waitMs = 0);

// The next frame from video memory and the cursor, for the view's size (frames[1 - last]).
Frame& ViewCompose(ScreenView& v);
// Sends what turns the shown frame into the composed one, and a bell when the PC rang one.
void ViewRender(ScreenView& v, int waitMs = 0);
// What the peer shows is unknown: the next drawing is a full one.
void ViewForget(ScreenView& v);
// A fresh view on fd drawing in screens (nothing drawn yet); the first call on a view.
void ViewReset(ScreenView& v, ViewScreens& screens, int fd, bool isSocket);

}  // namespace quenlow::host
namespace host = quenlow::host;
