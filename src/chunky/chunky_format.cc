/*
 * Converts the file header and the index header between their structs and fixed byte layouts. Each
 * decoder reads exactly the offsets its encoder writes.
 */
#include "chunky/chunky_format.h"

#include <cstring>

#include "chunky/coding.h"

namespace splicewell {

void encodeFileHeader(const FileHeader& header, uint8_t* dst) {
  // Bytes 32 to 127 follow the last field; clearing all 128 first leaves them zero instead of
  // whatever the buffer held.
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

// Only the first 32 bytes are read; the other 96 are neither read nor checked.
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

// The five 32-bit fields fill all 20 bytes (kIndexHeaderSize), so unlike the file header nothing
// needs clearing first.
void encodeIndexHeader(const IndexHeader& header, uint8_t* dst) {
  encodeFixed32(dst + 0, header.byteOrder);
  encodeFixed32(dst + 4, header.chunkCount);
  encodeFixed32(dst + 8, header.areaSize);
  encodeFixed32(dst + 12, header.markerMinusOne);
  encodeFixed32(dst + 16, header.markerTwenty);
}

// The byte order and both markers come back as read; nothing here checks them against the expected
// values.
IndexHeader decodeIndexHeader(const uint8_t* src) {
  IndexHeader header;
  header.byteOrder = decodeFixed32(src + 0);
  header.chunkCount = decodeFixed32(src + 4);
  header.areaSize = decodeFixed32(src + 8);
  header.markerMinusOne = decodeFixed32(src + 12);
  header.markerTwenty = decodeFixed32(src + 16);
  return header;
}

}  // namespace splicewell
