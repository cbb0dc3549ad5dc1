#include "chunky/chunky_format.h"

#include <cstring>

#include "chunky/coding.h"

namespace splicewell {

bool hasCompressedTag(const uint8_t* data, size_t size) {
  return size >= 4 && data[0] == 'K' && data[1] == 'C' && data[2] == 'D' &&
         (data[3] == 'C' || data[3] == '2');
}

bool hasPothTag(const uint8_t* data, size_t size) {
  return size >= 12 && data[4] == 'P' && data[5] == 'O' && data[6] == 'T' && data[7] == 'H';
}

uint8_t flagsFor(bool pothMarker, uint16_t ownerCount, bool compressedMarker) {
  if (pothMarker) return kFlagsPoth;
  if (ownerCount == 0) return compressedMarker ? kFlagsUnownedCompressed : kFlagsUnowned;
  return compressedMarker ? kFlagsCompressed : kFlagsPlain;
}

uint32_t nameSectionLength(NameKind kind, size_t units) {
  switch (kind) {
    case kNameNarrow:
      return static_cast<uint32_t>(units) + 4;
    case kNameWide:
      return static_cast<uint32_t>(2 * units) + 6;
    default:
      return 0;
  }
}

uint32_t nameSectionPadding(NameKind kind, size_t units) {
  switch (kind) {
    case kNameNarrow:
      return static_cast<uint32_t>((4 - units % 4) % 4);
    case kNameWide:
      return units % 2 == 0 ? 2 : 0;
    default:
      return 0;
  }
}

void encodeFileHeader(const FileHeader& header, uint8_t* dst) {
  std::memset(dst, 0, kFileHeaderSize);
  encodeFixed32(dst + 0, header.magic);
  encodeFixed32(dst + 4, header.creator);
  encodeFixed16(dst + 8, header.version1);
  encodeFixed16(dst + 10, header.version2);
  encodeFixed32(dst + 12, header.byteOrder);
  encodeFixed32(dst + 16, header.fileLength);
  encodeFixed32(dst + 20, header.indexOffset);
  encodeFixed32(dst + 24, header.indexSize);
  encodeFixed32(dst + 28, header.fileLengthCopy);
}

FileHeader decodeFileHeader(const uint8_t* src) {
  FileHeader header;
  header.magic = decodeFixed32(src + 0);
  header.creator = decodeFixed32(src + 4);
  header.version1 = decodeFixed16(src + 8);
  header.version2 = decodeFixed16(src + 10);
  header.byteOrder = decodeFixed32(src + 12);
  header.fileLength = decodeFixed32(src + 16);
  header.indexOffset = decodeFixed32(src + 20);
  header.indexSize = decodeFixed32(src + 24);
  header.fileLengthCopy = decodeFixed32(src + 28);
  return header;
}

void encodeIndexHeader(const IndexHeader& header, uint8_t* dst) {
  encodeFixed32(dst + 0, header.byteOrder);
  encodeFixed32(dst + 4, header.chunkCount);
  encodeFixed32(dst + 8, header.areaSize);
  encodeFixed32(dst + 12, header.markerMinusOne);
  encodeFixed32(dst + 16, header.markerTwenty);
}

IndexHeader decodeIndexHeader(const uint8_t* src) {
  IndexHeader header;
  header.byteOrder = decodeFixed32(src + 0);
  header.chunkCount = decodeFixed32(src + 4);
  header.areaSize = decodeFixed32(src + 8);
  header.markerMinusOne = decodeFixed32(src + 12);
  header.markerTwenty = decodeFixed32(src + 16);
  return header;
}

void encodeIndexRecord(const IndexRecord& record, uint8_t* dst) {
  encodeFixed32(dst + 0, record.type);
  encodeFixed32(dst + 4, record.number);
  encodeFixed32(dst + 8, record.dataPosition);
  dst[12] = record.flags;
  encodeFixed24(dst + 13, record.dataSize);
  encodeFixed16(dst + 16, record.childCount);
  encodeFixed16(dst + 18, record.ownerCount);
}

IndexRecord decodeIndexRecord(const uint8_t* src) {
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

void encodeChildRef(const ChildRef& ref, uint8_t* dst) {
  encodeFixed32(dst + 0, ref.type);
  encodeFixed32(dst + 4, ref.number);
  encodeFixed32(dst + 8, static_cast<uint32_t>(ref.childId));
}

ChildRef decodeChildRef(const uint8_t* src) {
  ChildRef ref;
  ref.type = decodeFixed32(src + 0);
  ref.number = decodeFixed32(src + 4);
  ref.childId = static_cast<int32_t>(decodeFixed32(src + 8));
  return ref;
}

void encodeIndexLocator(const IndexLocator& locator, uint8_t* dst) {
  encodeFixed32(dst + 0, locator.recordOffset);
  encodeFixed32(dst + 4, locator.recordSize);
}

IndexLocator decodeIndexLocator(const uint8_t* src) {
  return IndexLocator{decodeFixed32(src + 0), decodeFixed32(src + 4)};
}

}  // namespace splicewell
