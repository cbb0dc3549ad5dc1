/*
 * Builds a chunky file that holds no chunks: a file header followed directly by an empty index
 * header, and can write it through the platform file system. The file header points the index at
 * the byte just after itself and records the total length in two fields.
 */
#include "chunky/empty_file.h"

namespace splicewell {

std::vector<uint8_t> emptyChunkyFile(const HeaderValues& values) {
  constexpr uint32_t kLength = kFileHeaderSize + kIndexHeaderSize;
  FileHeader header;
  header.creator = values.creator;
  header.version1 = values.version1;
  header.version2 = values.version2;
  header.byteOrder = values.byteOrder;
  header.indexOffset = kFileHeaderSize;
  header.indexSize = kIndexHeaderSize;
  header.fileLength = header.fileLengthCopy = kLength;
  IndexHeader indexHeader;
  indexHeader.byteOrder = values.byteOrder;
  std::vector<uint8_t> bytes(kLength);
  encodeFileHeader(header, bytes.data());
  encodeIndexHeader(indexHeader, bytes.data() + kFileHeaderSize);
  return bytes;
}

bool writeEmptyChunkyFile(FileSystem& fileSystem, const std::u16string& path,
                          const HeaderValues& values) {
  const std::vector<uint8_t> bytes = emptyChunkyFile(values);
  auto stream = fileSystem.open(path, OpenMode::kCreate);
  if (!stream) return false;
  // A short write skips the sync and counts as failure, but close still runs either way and its
  // own failure also fails the call.
  const bool ok = stream->write(bytes.data(), bytes.size()) == bytes.size() && stream->sync();
  return stream->close() && ok;
}

}  // namespace splicewell
