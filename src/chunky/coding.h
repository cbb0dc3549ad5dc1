// Fixed-width little-endian encoding and decoding. Every multi-byte integer of
// the chunky format goes through these helpers; nothing else casts bytes.
#ifndef SPLICEWELL_CHUNKY_CODING_H_
#define SPLICEWELL_CHUNKY_CODING_H_

#include <cstdint>

namespace splicewell {

// Writes the low byte first, so encoding 0x1234 stores 0x34 then 0x12; dst needs room for two
// bytes.
inline void encodeFixed16(uint8_t* dst, uint16_t value) {
  dst[0] = static_cast<uint8_t>(value);
  dst[1] = static_cast<uint8_t>(value >> 8);
}

// Stores only the low 24 bits: 0x01ABCDEF is written as EF CD AB and the top byte is dropped.
inline void encodeFixed24(uint8_t* dst, uint32_t value) {
  dst[0] = static_cast<uint8_t>(value);
  dst[1] = static_cast<uint8_t>(value >> 8);
  dst[2] = static_cast<uint8_t>(value >> 16);
}

inline void encodeFixed32(uint8_t* dst, uint32_t value) {
  dst[0] = static_cast<uint8_t>(value);
  dst[1] = static_cast<uint8_t>(value >> 8);
  dst[2] = static_cast<uint8_t>(value >> 16);
  dst[3] = static_cast<uint8_t>(value >> 24);
}

// Both bytes are promoted to int before the shift, so the combined value fits, and the cast only
// narrows it back to 16 bits.
inline uint16_t decodeFixed16(const uint8_t* src) {
  return static_cast<uint16_t>(src[0] | (src[1] << 8));
}

inline uint32_t decodeFixed24(const uint8_t* src) {
  return static_cast<uint32_t>(src[0]) | (static_cast<uint32_t>(src[1]) << 8) |
         (static_cast<uint32_t>(src[2]) << 16);
}

// Each byte is widened to uint32_t before shifting, because a byte promoted to int and shifted by
// 24 could reach the sign bit when src[3] is 0x80 or above.
inline uint32_t decodeFixed32(const uint8_t* src) {
  return static_cast<uint32_t>(src[0]) | (static_cast<uint32_t>(src[1]) << 8) |
         (static_cast<uint32_t>(src[2]) << 16) | (static_cast<uint32_t>(src[3]) << 24);
}

}  // namespace splicewell

#endif  // SPLICEWELL_CHUNKY_CODING_H_
