// The on-disk layout of a chunky file: a 128-byte FileHeader, the chunks' data,
// then the index (IndexHeader, one record per chunk, IndexLocator array).
// All integers are little-endian.
#ifndef SPLICEWELL_CHUNKY_CHUNKY_FORMAT_H_
#define SPLICEWELL_CHUNKY_CHUNKY_FORMAT_H_

#include <cstddef>
#include <cstdint>

#include "chunky/coding.h"

namespace splicewell {

using ChunkType = uint32_t;
using ChunkNumber = uint32_t;

// A reference from a parent chunk to a child chunk.
struct ChildRef {
  ChunkType type = 0;
  ChunkNumber number = 0;
  int32_t childId = 0;

  friend bool operator==(const ChildRef&, const ChildRef&) = default;
};

// Kind of a chunk's name.
enum NameKind : uint32_t { kNameNone = 0, kNameNarrow = 1, kNameWide = 2 };

// Result of opening a document.
enum OpenStatus : int {
  kOpenFailed = 0,
  kOpened = 1,
  kNoFile = 3,
  kNotChunky = 4,
  kIndexDamaged = 5,
};

// "2NHC" with its first character as the most significant byte: on disk the
// bytes read 'C' 'H' 'N' '2'.
constexpr uint32_t kMagic = 0x324E4843;
constexpr uint32_t kByteOrderA = 0x03030001;
constexpr uint32_t kByteOrderB = 0x05050001;
constexpr uint32_t kMarkerMinusOne = 0xFFFFFFFF;
constexpr uint32_t kMarkerTwenty = 20;

constexpr size_t kFileHeaderSize = 128;
constexpr size_t kIndexHeaderSize = 20;
constexpr size_t kIndexRecordSize = 20;
constexpr size_t kChildRefSize = 12;
constexpr size_t kIndexLocatorSize = 8;

constexpr uint16_t kNarrowNameMarker = 0x0303;
constexpr uint16_t kWideNameMarker = 0x0505;

// What the layout can hold.
constexpr uint32_t kMaxDataSize = 0xFFFFFF;  // 24-bit dataSize
constexpr uint32_t kMaxChildren = 0xFFFF;
constexpr uint32_t kMaxNarrowNameLength = 0xFF;
constexpr uint32_t kMaxWideNameLength = 0xFFFF;
constexpr uint64_t kMaxFileLength = 0xFFFFFFFF;

// Flags byte values the writer produces.
constexpr uint8_t kFlagsPoth = 0x12;
constexpr uint8_t kFlagsUnownedCompressed = 0x06;
constexpr uint8_t kFlagsUnowned = 0x02;
constexpr uint8_t kFlagsCompressed = 0x04;
constexpr uint8_t kFlagsPlain = 0x00;

inline bool isAcceptedByteOrder(uint32_t value) {
  return value == kByteOrderA || value == kByteOrderB;
}

// A four-character code from its text, first character most significant.
constexpr ChunkType fourCc(const char (&text)[5]) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(text[0])) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 8) |
         static_cast<uint32_t>(static_cast<uint8_t>(text[3]));
}

// The two tags found in the leading bytes of chunk data. Both look at up to
// the first 12 bytes.
constexpr size_t kMarkerProbeSize = 12;
inline bool hasCompressedTag(const uint8_t* data, size_t size) {
  return size >= 4 && data[0] == 'K' && data[1] == 'C' && data[2] == 'D' &&
         (data[3] == 'C' || data[3] == '2');
}
inline bool hasPothTag(const uint8_t* data, size_t size) {
  return size >= 12 && data[4] == 'P' && data[5] == 'O' && data[6] == 'T' && data[7] == 'H';
}

// The flags byte written for a chunk.
inline uint8_t flagsFor(bool pothMarker, uint16_t ownerCount, bool compressedMarker) {
  if (pothMarker) return kFlagsPoth;
  if (ownerCount == 0) return compressedMarker ? kFlagsUnownedCompressed : kFlagsUnowned;
  return compressedMarker ? kFlagsCompressed : kFlagsPlain;
}

// Length of a name section (counted in recordSize) and the zero padding
// written after it.
inline uint32_t nameSectionLength(NameKind kind, size_t units) {
  switch (kind) {
    case kNameNarrow:
      return static_cast<uint32_t>(units) + 4;
    case kNameWide:
      return static_cast<uint32_t>(2 * units) + 6;
    default:
      return 0;
  }
}
inline uint32_t nameSectionPadding(NameKind kind, size_t units) {
  switch (kind) {
    case kNameNarrow:
      return static_cast<uint32_t>((4 - units % 4) % 4);
    case kNameWide:
      return units % 2 == 0 ? 2 : 0;
    default:
      return 0;
  }
}

struct FileHeader {
  uint32_t magic = kMagic;
  uint32_t creator = 0;
  uint16_t version1 = 0;
  uint16_t version2 = 0;
  uint32_t byteOrder = kByteOrderA;
  uint32_t fileLength = 0;
  uint32_t indexOffset = 0;
  uint32_t indexSize = 0;
  uint32_t fileLengthCopy = 0;
};

struct IndexHeader {
  uint32_t byteOrder = kByteOrderA;
  uint32_t chunkCount = 0;
  uint32_t areaSize = 0;
  uint32_t markerMinusOne = kMarkerMinusOne;
  uint32_t markerTwenty = kMarkerTwenty;
};

struct IndexRecord {
  ChunkType type = 0;
  ChunkNumber number = 0;
  uint32_t dataPosition = 0;
  uint8_t flags = 0;
  uint32_t dataSize = 0;  // 24 bits on disk
  uint16_t childCount = 0;
  uint16_t ownerCount = 0;
};

struct IndexLocator {
  uint32_t recordOffset = 0;
  uint32_t recordSize = 0;
};

void encodeFileHeader(const FileHeader& header, uint8_t* dst);  // 128 bytes, reserved zeroed
FileHeader decodeFileHeader(const uint8_t* src);
void encodeIndexHeader(const IndexHeader& header, uint8_t* dst);
IndexHeader decodeIndexHeader(const uint8_t* src);
inline void encodeIndexRecord(const IndexRecord& record, uint8_t* dst) {
  encodeFixed32(dst + 0, record.type);
  encodeFixed32(dst + 4, record.number);
  encodeFixed32(dst + 8, record.dataPosition);
  dst[12] = record.flags;
  encodeFixed24(dst + 13, record.dataSize);
  encodeFixed16(dst + 16, record.childCount);
  encodeFixed16(dst + 18, record.ownerCount);
}
inline IndexRecord decodeIndexRecord(const uint8_t* src) {
  IndexRecord record;
  record.type = decodeFixed32(src + 0);
  record.number = decodeFixed32(src + 4);
  record.dataPosition = decodeFixed32(src + 8);
  record.flags = src[12];
  record.dataSize = decodeFixed24(src + 13);
  record.childCount = decodeFixed16(src + 16);
  record.ownerCount = decodeFixed16(src + 18);
  return record;
}
inline void encodeChildRef(const ChildRef& ref, uint8_t* dst) {
  encodeFixed32(dst + 0, ref.type);
  encodeFixed32(dst + 4, ref.number);
  encodeFixed32(dst + 8, static_cast<uint32_t>(ref.childId));
}
inline ChildRef decodeChildRef(const uint8_t* src) {
  ChildRef ref;
  ref.type = decodeFixed32(src + 0);
  ref.number = decodeFixed32(src + 4);
  ref.childId = static_cast<int32_t>(decodeFixed32(src + 8));
  return ref;
}
inline void encodeIndexLocator(const IndexLocator& locator, uint8_t* dst) {
  encodeFixed32(dst + 0, locator.recordOffset);
  encodeFixed32(dst + 4, locator.recordSize);
}
inline IndexLocator decodeIndexLocator(const uint8_t* src) {
  return IndexLocator{decodeFixed32(src + 0), decodeFixed32(src + 4)};
}

}  // namespace splicewell

#endif  // SPLICEWELL_CHUNKY_CHUNKY_FORMAT_H_
