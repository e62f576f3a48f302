// The telnet decoder on whatever a caller sends: no read or write outside its buffers, never
// more data out than in, replies within their fixed room, and the same result whether the
// input comes whole or in pieces.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/host/line/line_telnet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  bool answer = data[0] & 1;
  std::size_t split = data[0] >> 1;
  ++data;
  --size;
  static std::uint8_t whole[1 << 16], pieces[1 << 16];
  if (size > sizeof whole) size = sizeof whole;

  host::TelnetDecoder a;
  a.answer = answer;
  int n = host::TelnetDecode(a, data, static_cast<int>(size), whole);
  if (n < 0 || static_cast<std::size_t>(n) > size) std::abort();
  if (a.replyBytes < 0 || a.replyBytes > host::TelnetDecoder::kMaxReplies * 3) std::abort();

  host::TelnetDecoder b;
  b.answer = answer;
  int m = 0;
  std::size_t step = split ? split : 1;
  for (std::size_t i = 0; i < size; i += step) {
    std::size_t len = size - i < step ? size - i : step;
    m += host::TelnetDecode(b, data + i, static_cast<int>(len), pieces + m);
  }
  if (m != n || std::memcmp(whole, pieces, static_cast<std::size_t>(n)) != 0) std::abort();
  return 0;
}
