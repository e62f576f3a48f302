// Drawing video memory on a terminal: a frame is what the terminal should show; the diff of two
// frames is the bytes that turn the one into the other. Pure functions, no terminal touched.
//
// The bytes are only ever: glyphs as UTF-8, SGR colour (ESC [ ... m), cursor position
// (ESC [ r ; c H), cursor visibility (ESC [ ? 25 h / l) and erase display (ESC [ 2 J). A cell's
// character is always drawn as its code page 437 glyph, never as a raw byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/host/console/console_layer.h"

namespace quenlow::host {

struct Frame {
  int rows = 25;      // the part of the screen the terminal shows (1..25)
  int cols = 80;      // (1..80)
  int cursorRow = 0;  // from 0, whole-screen
  int cursorCol = 0;
  bool cursorVisible = true;
  // The terminal's state after this frame was drawn (set by RenderDiff).
  bool drawn = false;  // false: what the terminal shows is unknown, draw everything
  int terminalAttr = -1;
  // Video memory, character and attribute, 80 by 25: last and without an initialiser, so that
  // a frame's constructor writes only the fields above and a frame in static storage costs no
  // memory until it is composed. Its cells are read only after ComposeFrame wrote them: a frame
  // never drawn is drawn whole (value-initialise, Frame f{}, for zero cells).
  std::uint8_t cells[4000];
};

// The frame for video memory, a cursor and a terminal of termRows by termCols. A terminal
// smaller than 80x25 shows the top left of the screen, with a notice on its last row.
void ComposeFrame(const std::uint8_t* video, int cursorRow, int cursorCol, bool cursorVisible,
                  int termRows, int termCols, Frame& frame);

// A note of the viewer's own over the frame's last shown row (the status bar's second row on a
// full-size terminal): the whole row in attr, the text centred and cut to the row, so that
// nothing of the row's own text is left half covered. Video memory is not touched.
void OverlayRowNote(Frame& frame, std::string_view text, std::uint8_t attr);

struct RenderOutput {
  // Room for a full redraw in the widest form: every cell with its own colour and glyph.
  static constexpr std::size_t kCapacity = 2000 * 40 + 256;
  std::size_t size = 0;
  char bytes[kCapacity];  // after size: untouched until a drawing writes it
};

// The bytes that turn the terminal from last (as drawn) into next; next.drawn and
// next.terminalAttr then describe the terminal. A last frame that was never drawn, or of
// another size, gives a full redraw that starts by clearing the terminal.
void RenderDiff(const Frame& last, Frame& next, RenderOutput& out);

// The SGR sequence for a PC attribute: bright foregrounds as 90..97, blink as 5.
std::size_t SgrForAttribute(std::uint8_t attr, char* out);

}  // namespace quenlow::host
namespace host = quenlow::host;
