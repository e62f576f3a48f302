// Speed of the local screen: ANSI text through the local emulator, and the renderer's cost and
// output size for a full-screen change and for a one-cell change.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "door/output/local_ansi.h"
#include "platform/console.h"
#include "platform/host/console/terminal_render.h"
#include "testing/reset_all.h"

namespace {

// A large ANSI art file as BBS screens are made: colour changes, block and line characters,
// cursor moves and positions, line ends, a clear now and then.
std::string AnsiArt(std::size_t bytes) {
  // The fixed seed yields the same art on every run, so timings stay comparable; the unsigned
  // arithmetic wraps modulo 2^32.
  std::string art;
  std::uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245 + 12345; };
  const char* blocks = "\xDB\xDB\xB0\xB1\xB2\xDC\xDF\xC4\xCD\xBA\xB3 ";
  int col = 0;
  char seq[32];
  while (art.size() < bytes) {
    // The low bits of this kind of generator repeat after very few steps (the lowest just
    // alternates), so they are dropped before r picks a case.
    std::uint32_t r = next() >> 8;
    switch (r % 16) {
      case 0:
      case 1: {
        int n = std::snprintf(seq, sizeof seq, "\x1b[%u;%u;%um", (r >> 4) & 1, 30 + (r >> 5) % 8,
                              40 + (r >> 8) % 8);
        art.append(seq, static_cast<std::size_t>(n));
        break;
      }
      case 2: {
        int n = std::snprintf(seq, sizeof seq, "\x1b[%uC", 1 + (r >> 4) % 8);
        art.append(seq, static_cast<std::size_t>(n));
        break;
      }
      case 3:
        // Only one in 64 of these draws emits a position; the others add nothing and the loop
        // draws again.
        if ((r >> 4) % 64 == 0) {
          int n =
              std::snprintf(seq, sizeof seq, "\x1b[%u;%uH", 1 + (r >> 6) % 23, 1 + (r >> 11) % 80);
          art.append(seq, static_cast<std::size_t>(n));
        }
        break;
      default:
        for (int i = 0; i < 6; ++i) art.push_back(blocks[(r >> (i * 3)) % 12]);
        col += 6;
    }
    // Only the glyphs count here, not cursor moves: twelve groups of six reach 72 and end the
    // line.
    if (col >= 72) {
      art += "\r\n";
      col = 0;
    }
  }
  return art;
}

void BM_LocalWriteAnsiArt(benchmark::State& state) {
  testing_support::ResetAll();
  crt::Window(1, 1, 80, 23);
  const std::string art = AnsiArt(4 << 20);
  for (auto _ : state) {
    LocalWriteText(art);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * art.size()));
  testing_support::ResetAll();
}
BENCHMARK(BM_LocalWriteAnsiArt)->Unit(benchmark::kMillisecond);

// Fills 2000 character and attribute pairs. Characters stay within B0h to DFh and attributes below
// 80h. Seeds 0 and 1 differ in every cell: cell 0 is B0h/00h with the first and B1h/01h with the
// second.
void Fill(host::Frame& f, std::uint8_t seed) {
  for (int i = 0; i < 4000; i += 2) {
    f.cells[i] = static_cast<std::uint8_t>(0xB0 + (i / 2 + seed) % 48);
    f.cells[i + 1] = static_cast<std::uint8_t>((i / 2 * 7 + seed) % 128);
  }
}

host::Frame frames[2];
host::RenderOutput out;

void BM_RenderFullScreenChange(benchmark::State& state) {
  Fill(frames[0], 0);
  Fill(frames[1], 1);
  host::Frame first;
  host::RenderDiff(first, frames[0], out);
  std::size_t bytes = 0;
  int cur = 0;
  for (auto _ : state) {
    // The two frames take turns as old and new. The seeds run 0, 1, 2, 1, 2 and so on, so
    // neighbours always differ in every cell. This refill is part of the measured time.
    Fill(frames[1 - cur], static_cast<std::uint8_t>(cur + 1));
    host::RenderDiff(frames[cur], frames[1 - cur], out);
    bytes = out.size;
    benchmark::DoNotOptimize(out.bytes);
    cur = 1 - cur;
  }
  state.counters["bytes_written"] = static_cast<double>(bytes);
}
BENCHMARK(BM_RenderFullScreenChange)->Unit(benchmark::kMicrosecond);

void BM_RenderOneCellChange(benchmark::State& state) {
  Fill(frames[0], 0);
  host::Frame first;
  host::RenderDiff(first, frames[0], out);
  frames[1] = frames[0];
  std::size_t bytes = 0;
  int cur = 0;
  int cell = 0;
  for (auto _ : state) {
    host::Frame& next = frames[1 - cur];
    next = frames[cur];
    // 997 shares no factor with 2000, so the changed cell visits the whole screen before
    // repeating: 997, 1994, 991 and so on.
    cell = (cell + 997) % 2000;
    next.cells[cell * 2] ^= 0x01;
    next.cells[cell * 2 + 1] ^= 0x11;  // a new colour too
    // A fixed cursor position keeps cursor movement out of the difference from the second
    // iteration on.
    next.cursorRow = 22;
    next.cursorCol = 0;
    host::RenderDiff(frames[cur], next, out);
    bytes = out.size;
    benchmark::DoNotOptimize(out.bytes);
    cur = 1 - cur;
  }
  state.counters["bytes_written"] = static_cast<double>(bytes);
}
BENCHMARK(BM_RenderOneCellChange)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
