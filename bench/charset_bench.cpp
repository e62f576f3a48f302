// What the caller's character set costs on the output path: each byte the door sends, made ready
// for the wire (FFh doubled for telnet), as code page 437 bytes and as UTF-8, per byte and as a
// ratio measured in the same run. Two screens: ANSI art (mostly block and line characters, the
// worst case for UTF-8, three bytes each) and plain text with colour changes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/host/line/line_charset.h"

namespace {

std::string Art(std::size_t bytes) {
  std::string s;
  std::uint32_t seed = 12345;
  const char* blocks = "\xDB\xDB\xB0\xB1\xB2\xDC\xDF\xC4\xCD\xBA\xB3 ";
  int col = 0;
  while (s.size() < bytes) {
    seed = seed * 1103515245 + 12345;
    std::uint32_t r = seed >> 8;
    if (r % 8 == 0) {
      char seq[24];
      int n = std::snprintf(seq, sizeof seq, "\x1b[0;%u;%um", 30 + (r >> 4) % 8, 40 + (r >> 8) % 8);
      s.append(seq, static_cast<std::size_t>(n));
    } else {
      s.push_back(blocks[(r >> 4) % 12]);
      if (++col == 79) {
        s += "\r\n";
        col = 0;
      }
    }
  }
  return s;
}

std::string Text(std::size_t bytes) {
  std::string s;
  while (s.size() < bytes) s += "\x1b[0;1;33;40mThe quick brown fox jumps over the lazy dog.\r\n";
  return s;
}

// The wire's block: what the line thread fills before a write.
constexpr int kBlock = 4096;
std::uint8_t wire[kBlock * 2 + 16];

// Code page 437: the bytes as they are, FFh doubled.
std::size_t SendCp437(const std::string& in) {
  std::size_t total = 0;
  int w = 0;
  for (char c : in) {
    auto b = static_cast<std::uint8_t>(c);
    wire[w++] = b;
    if (b == 0xFF) wire[w++] = b;
    if (w >= kBlock) {
      benchmark::DoNotOptimize(wire);
      total += static_cast<std::size_t>(w);
      w = 0;
    }
  }
  return total + static_cast<std::size_t>(w);
}

// UTF-8: each block through the encoder, then the same FFh doubling (which finds none: UTF-8
// has no FFh byte).
std::size_t SendUtf8(const std::string& in, host::CharsetEncoder& e) {
  static std::uint8_t encoded[kBlock];
  std::size_t total = 0;
  const auto* p = reinterpret_cast<const std::uint8_t*>(in.data());
  int left = static_cast<int>(in.size());
  while (left > 0) {
    int used = 0;
    int n = host::EncodeBlockForCaller(e, p, left, true, encoded, kBlock, used);
    p += used;
    left -= used;
    int w = 0;
    for (int i = 0; i < n; ++i) {
      wire[w++] = encoded[i];
      if (encoded[i] == 0xFF) wire[w++] = encoded[i];
    }
    benchmark::DoNotOptimize(wire);
    total += static_cast<std::size_t>(w);
  }
  return total;
}

const std::string& Input(int which) {
  static const std::string art = Art(1 << 20), text = Text(1 << 20);
  return which == 0 ? art : text;
}

void BM_SendCp437(benchmark::State& state) {
  const std::string& in = Input(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(SendCp437(in));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_SendCp437)->Arg(0)->Arg(1)->ArgNames({"text"})->Unit(benchmark::kMicrosecond);

void BM_SendUtf8(benchmark::State& state) {
  const std::string& in = Input(static_cast<int>(state.range(0)));
  host::CharsetEncoder e;
  std::size_t sent = 0;
  for (auto _ : state) benchmark::DoNotOptimize(sent = SendUtf8(in, e));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
  state.counters["wire_bytes_per_byte"] =
      static_cast<double>(sent) / static_cast<double>(in.size());
}
BENCHMARK(BM_SendUtf8)->Arg(0)->Arg(1)->ArgNames({"text"})->Unit(benchmark::kMicrosecond);

// Both in the same loop, so the ratio compares like with like on a busy machine.
void BM_Utf8OverCp437(benchmark::State& state) {
  const std::string& in = Input(static_cast<int>(state.range(0)));
  host::CharsetEncoder e;
  double cp437Ns = 0, utf8Ns = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(SendCp437(in));
    auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(SendUtf8(in, e));
    auto t2 = std::chrono::steady_clock::now();
    cp437Ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
    utf8Ns += std::chrono::duration<double, std::nano>(t2 - t1).count();
  }
  double bytes = static_cast<double>(state.iterations()) * static_cast<double>(in.size());
  state.counters["cp437_ns_per_byte"] = cp437Ns / bytes;
  state.counters["utf8_ns_per_byte"] = utf8Ns / bytes;
  state.counters["ratio"] = utf8Ns / cp437Ns;
}
BENCHMARK(BM_Utf8OverCp437)->Arg(0)->Arg(1)->ArgNames({"text"})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
