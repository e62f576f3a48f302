// The door's reading of an attached sysop's messages on whatever a client sends: bounded state,
// key messages of 1 to 255 keys that encode back to exactly the bytes they came from, sizes in
// range, and garbage for good once it is garbage.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/host/attach/attach_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  host::AttachParser p;
  std::size_t messageStart = 0;
  bool garbage = false;
  for (std::size_t i = 0; i < size; ++i) {
    host::AttachMessage m;
    host::AttachParseByte(p, data[i], m);
    if (garbage && m.event != host::AttachEvent::kGarbage) std::abort();
    if (p.have < 0 || p.have > static_cast<int>(sizeof p.body) || p.need > 255) std::abort();
    switch (m.event) {
      case host::AttachEvent::kNone:
        break;
      case host::AttachEvent::kGarbage:
        garbage = true;
        break;
      case host::AttachEvent::kKeys: {
        if (m.keyCount < 1 || m.keyCount > 255) std::abort();
        if (m.keys < p.body || m.keys + m.keyCount > p.body + sizeof p.body) std::abort();
        std::uint8_t again[2 + 255];
        std::size_t n =
            host::EncodeKeysMessage(m.keys, static_cast<std::size_t>(m.keyCount), again);
        if (n != i + 1 - messageStart || std::memcmp(again, data + messageStart, n) != 0)
          std::abort();
        messageStart = i + 1;
        break;
      }
      case host::AttachEvent::kSize: {
        if (m.rows < 1 || m.rows > host::kMaxTerminalSide || m.cols < 1 ||
            m.cols > host::kMaxTerminalSide)
          std::abort();
        std::uint8_t again[8];
        std::size_t n = host::EncodeSizeMessage(m.rows, m.cols, again);
        if (n != i + 1 - messageStart || std::memcmp(again, data + messageStart, n) != 0)
          std::abort();
        messageStart = i + 1;
        break;
      }
    }
  }
  return 0;
}
