// The two binary records a PCBoard BBS leaves for a door, by byte offset (from 0). Numbers are
// little-endian; text fields are fixed-width runs of bytes with no length byte.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quenlow::detail {
// PCBOARD.SYS: the first 128 bytes, about the current call.
struct PcboardCallRecord {
  unsigned char bytes[128];
};
static_assert(sizeof(PcboardCallRecord) == 128);

constexpr std::size_t kCallErrorCorrected = 10;  // "1" when the link corrects errors
constexpr std::size_t kCallGraphics = 11;        // "Y" for ANSI graphics
constexpr std::size_t kCallRate = 18;            // connect rate as text
constexpr std::size_t kCallRateWidth = 5;
constexpr std::size_t kCallRecordNumber = 23;  // signed 16-bit, the caller's USERS record from 1
constexpr std::size_t kCallName = 84;          // blank-padded
constexpr std::size_t kCallNameWidth = 25;
constexpr std::size_t kCallMinutesLeft = 109;  // 16-bit
constexpr std::size_t kCallNode = 111;         // unsigned byte
constexpr std::size_t kCallPort = 125;         // port digit character

// USERS: one 400-byte record per user.
struct PcboardUserRecord {
  unsigned char bytes[400];
};
static_assert(sizeof(PcboardUserRecord) == 400);

constexpr std::size_t kUserCity = 25;  // blank-padded
constexpr std::size_t kUserCityWidth = 24;
constexpr std::size_t kUserPhone = 61;  // blank-padded
constexpr std::size_t kUserPhoneWidth = 13;
constexpr std::size_t kUserSecurity = 107;  // unsigned byte

inline std::int16_t LittleEndian16(const unsigned char* at) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(at[0] | (at[1] << 8)));
}
inline std::int16_t CallRecordNumber(const PcboardCallRecord& r) {
  return LittleEndian16(r.bytes + kCallRecordNumber);
}
inline std::int16_t CallMinutesLeft(const PcboardCallRecord& r) {
  return LittleEndian16(r.bytes + kCallMinutesLeft);
}
}  // namespace quenlow::detail
using namespace quenlow::detail;
