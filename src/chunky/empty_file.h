// A chunky file without chunks: the starting point for building a document
// from nothing (open it, add chunks, save).
#ifndef SPLICEWELL_CHUNKY_EMPTY_FILE_H_
#define SPLICEWELL_CHUNKY_EMPTY_FILE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "chunky/chunky_format.h"
#include "platform/file_system.h"

namespace splicewell {

struct HeaderValues {
  uint32_t creator = 0;
  uint16_t version1 = 0;
  uint16_t version2 = 0;
  uint32_t byteOrder = kByteOrderA;
};

// The 148 bytes of a file without chunks.
std::vector<uint8_t> emptyChunkyFile(const HeaderValues& values);

// Writes them to `path`. Returns false on failure.
bool writeEmptyChunkyFile(FileSystem& fileSystem, const std::u16string& path,
                          const HeaderValues& values);

}  // namespace splicewell

#endif  // SPLICEWELL_CHUNKY_EMPTY_FILE_H_
