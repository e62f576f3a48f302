// quenlow-attach's reading of what a door (or anything on its socket) sends, and its drawing of
// it: the same screens whether the bytes come whole or in pieces, garbage for good once it is
// garbage, and nothing on the sysop's terminal but the renderer's own sequences and glyphs as
// well-formed UTF-8 without a C1 control; then the client's escaping of a peer's refusal text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/terminal_bytes.h"
#include "platform/host/attach/attach_protocol.h"
#include "platform/host/console/terminal_render.h"
#include "tools/quenlow-attach/attach_client.h"

namespace {

host::ScreenParser whole, pieces;
host::AttachScreen screenWhole, screenPieces;
host::Frame frames[2];
host::RenderOutput out;

void Draw(const host::AttachScreen& s, int rows, int cols) {
  static int last = 0;
  host::Frame& next = frames[1 - last];
  host::ComposeFrame(s.cells, s.cursorRow, s.cursorCol, s.CursorVisible(), rows, cols, next);
  host::RenderDiff(frames[last], next, out);
  CheckTerminalBytes(reinterpret_cast<const char*>(out.bytes), out.size);
  last = 1 - last;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  std::size_t step = data[0] ? data[0] : 1;
  int rows = 1 + data[1] % 60, cols = 1 + data[2] % 200;
  data += 3;
  size -= 3;
  whole = host::ScreenParser{};
  pieces = host::ScreenParser{};
  frames[0].drawn = frames[1].drawn = false;

  // The screens of the whole input, each drawn, against those of the input in pieces.
  int screensWhole = 0, screensPieces = 0;
  bool garbageWhole = false, garbagePieces = false;
  std::uint32_t sumWhole = 0, sumPieces = 0;
  for (std::size_t at = 0; at < size && !garbageWhole;) {
    std::size_t used = 0;
    host::ScreenEvent e = host::ScreenParseBytes(whole, data + at, size - at, used, screenWhole);
    if (used > size - at) std::abort();
    if (e == host::ScreenEvent::kGarbage) garbageWhole = true;
    if (e == host::ScreenEvent::kScreen) {
      ++screensWhole;
      for (std::uint8_t b : screenWhole.cells) sumWhole = sumWhole * 31 + b;
      sumWhole = sumWhole * 31 +
                 static_cast<std::uint32_t>(screenWhole.cursorRow * 256 + screenWhole.cursorCol);
      Draw(screenWhole, rows, cols);
    }
    if (e == host::ScreenEvent::kNone && used == 0) break;
    at += used;
  }
  for (std::size_t at = 0; at < size && !garbagePieces;) {
    std::size_t len = size - at < step ? size - at : step;
    std::size_t done = 0;
    while (done < len && !garbagePieces) {
      std::size_t used = 0;
      host::ScreenEvent e =
          host::ScreenParseBytes(pieces, data + at + done, len - done, used, screenPieces);
      if (e == host::ScreenEvent::kGarbage) garbagePieces = true;
      if (e == host::ScreenEvent::kScreen) {
        ++screensPieces;
        for (std::uint8_t b : screenPieces.cells) sumPieces = sumPieces * 31 + b;
        sumPieces = sumPieces * 31 + static_cast<std::uint32_t>(screenPieces.cursorRow * 256 +
                                                                screenPieces.cursorCol);
      }
      if (e == host::ScreenEvent::kNone && used == 0) break;
      done += used;
    }
    at += len;
  }
  if (garbageWhole != garbagePieces || screensWhole != screensPieces || sumWhole != sumPieces)
    std::abort();
  if (garbageWhole) {
    std::size_t used = 0;
    if (host::ScreenParseBytes(whole, data, size, used, screenWhole) != host::ScreenEvent::kGarbage)
      std::abort();
  }

  // A refusal's reason as the client shows it: printable ASCII only, cut whole to the room.
  char text[300];
  std::size_t n = size < sizeof text - 1 ? size : sizeof text - 1;
  std::memcpy(text, data, n);
  text[n] = '\0';
  char shown[64];
  attach::ShowPeerText(text, shown, sizeof shown);
  std::size_t len = std::strlen(shown);
  if (len >= sizeof shown) std::abort();
  for (std::size_t i = 0; i < len; ++i) {
    unsigned char c = static_cast<unsigned char>(shown[i]);
    if (c < 0x20 || c >= 0x7F) std::abort();
  }
  return 0;
}
