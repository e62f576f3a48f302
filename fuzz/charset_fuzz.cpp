// The caller's character set on any bytes: the UTF-8 decoder never makes more bytes than came
// in, never holds more than one character back, and gives the same result however the input is
// cut; the encoder keeps to its room, never sends FFh, and gives the same bytes per block as per
// byte; the answer parser hands back no more than it was given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/host/line/line_charset.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void Decoder(const std::uint8_t* data, int size, int step) {
  static std::uint8_t whole[(1 << 16) + 1], pieces[(1 << 16) + 1];
  host::CharsetDecoder a;
  int n = host::DecodeBlockFromCaller(a, data, size, whole);
  n += host::FlushCallerInput(a, whole + n);
  Check(n >= 0 && n <= size);

  host::CharsetDecoder b;
  int m = 0;
  for (int i = 0; i < size; i += step) {
    int len = size - i < step ? size - i : step;
    int made = host::DecodeBlockFromCaller(b, data + i, len, pieces + m);
    Check(made <= len + 1);
    m += made;
    Check(b.need <= 3);
  }
  m += host::FlushCallerInput(b, pieces + m);
  Check(m == n && std::memcmp(whole, pieces, static_cast<std::size_t>(n)) == 0);
}

void Encoder(const std::uint8_t* data, int size, int room, bool ansi) {
  static std::uint8_t perByte[(1 << 16) * host::kEncodeMax], blocks[(1 << 16) * host::kEncodeMax];
  host::CharsetEncoder a;
  int n = 0;
  for (int i = 0; i < size; ++i) {
    int k = host::EncodeForCaller(a, data[i], ansi, perByte + n);
    Check(k >= 1 && k <= host::kEncodeMax - 1);
    n += k;
  }
  for (int i = 0; i < n; ++i) Check(perByte[i] != 0xFF);

  host::CharsetEncoder b;
  int m = 0, at = 0;
  while (at < size) {
    int used = 0;
    int k = host::EncodeBlockForCaller(b, data + at, size - at, ansi, blocks + m, room, used);
    Check(k <= room && used > 0);
    m += k;
    at += used;
  }
  Check(m == n && std::memcmp(perByte, blocks, static_cast<std::size_t>(n)) == 0);
}

// Each byte comes some milliseconds after the last (its low bits), with a tick before it.
void Probe(const std::uint8_t* data, int size) {
  host::CharsetProbe p;
  host::StartCharsetProbe(p, 0);
  std::int64_t now = 0;
  int out = 0;
  for (int i = 0; i < size; ++i) {
    std::uint8_t got[host::kProbeOutMax];
    now += static_cast<std::int64_t>(data[i] & 0x0F) * 40'000'000;
    int k = host::CharsetProbeTick(p, now, got);
    Check(k >= 0 && k <= host::kProbeOutMax);
    out += k;
    k = host::CharsetProbeFeed(p, data[i], now, got);
    Check(k >= 0 && k <= host::kProbeOutMax);
    out += k;
    Check(p.heldCount <= host::CharsetProbe::kHeldMax);
  }
  Check(out <= size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  int mode = data[0] & 3;
  int step = (data[0] >> 2) + 1;
  ++data;
  --size;
  if (size > (1 << 16)) size = 1 << 16;
  int n = static_cast<int>(size);
  if (mode == 0) Decoder(data, n, step);
  if (mode == 1 || mode == 2) Encoder(data, n, host::kEncodeMax + step, mode == 1);
  if (mode == 3) Probe(data, n);
  return 0;
}
