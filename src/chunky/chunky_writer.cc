// Writing a document as a complete chunky file: data in key order from
// position 128, index records in store order, locators in key order, then the
// two headers. Every read, seek, write and flush is checked; the document is
// rebound to the new file only once all of it is written and on disk, so a
// failed save leaves the document exactly as it was.
#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

#include "chunky/chunky_file.h"

namespace splicewell {
namespace {

// A narrow name longer than an 8-bit length can say goes out as a 16-bit
// section, so that nothing is cut.
NameKind writtenNameKind(const ChunkEntry& entry) {
  if (entry.nameKind == kNameNarrow && entry.name.size() > kMaxNarrowNameLength) return kNameWide;
  return entry.nameKind;
}

// What the writer decides for one entry before any byte is written.
struct Placement {
  uint32_t writePosition = 0;
  uint32_t recordOffset = 0;
  uint32_t recordSize = 0;
  uint8_t leading[kMarkerProbeSize] = {};
};

class Output {
 public:
  explicit Output(FileStream* stream) : stream_(stream) {}
  bool write(const void* data, size_t size) {
    ok_ = ok_ && stream_->write(data, size) == size;
    return ok_;
  }
  bool zeros(size_t count) {
    static constexpr uint8_t kZeros[4] = {};
    return write(kZeros, count);
  }
  bool seek(int64_t position) {
    ok_ = ok_ && stream_->seek(position, SeekOrigin::kBegin);
    return ok_;
  }
  bool ok() const { return ok_; }

 private:
  FileStream* stream_;
  bool ok_ = true;
};

bool writeNameSection(Output& out, const ChunkEntry& entry, NameKind kind) {
  const size_t length = entry.name.size();
  std::vector<uint8_t> section(nameSectionLength(kind, length) + nameSectionPadding(kind, length));
  if (kind == kNameNarrow) {
    section[0] = section[1] = 0x03;
    section[2] = static_cast<uint8_t>(length);
    for (size_t i = 0; i < length; ++i) section[3 + i] = static_cast<uint8_t>(entry.name[i]);
  } else if (kind == kNameWide) {
    section[0] = section[1] = 0x05;
    section[2] = static_cast<uint8_t>(length);
    section[3] = static_cast<uint8_t>(length >> 8);
    for (size_t i = 0; i < length; ++i) {
      section[4 + 2 * i] = static_cast<uint8_t>(entry.name[i]);
      section[5 + 2 * i] = static_cast<uint8_t>(entry.name[i] >> 8);
    }
  }
  // The terminator and the padding are the zeros the vector started with.
  return section.empty() || out.write(section.data(), section.size());
}

}  // namespace

SaveStatus ChunkyFile::saveToPath(const std::u16string& path) {
  if (!isOpen_) return kNotSaved;
  // The same file under another spelling would be truncated while the
  // document's data still lies in it.
  if (path == path_ || fileSystem_.sameFile(path, path_)) return saveInPlace();
  return writeTo(path, std::u16string());
}

SaveStatus ChunkyFile::writeTo(const std::u16string& target, const std::u16string& permissionsOf) {
  if (!isOpen_) return kNotSaved;
  const size_t count = chunks_.size();

  // Refuse, before creating anything, what the layout cannot hold.
  uint64_t length = kFileHeaderSize + kIndexHeaderSize + uint64_t{kIndexLocatorSize} * count;
  for (const ChunkEntry& entry : chunks_) {
    const NameKind kind = writtenNameKind(entry);
    if (entry.dataSize() > kMaxDataSize || entry.children.size() > kMaxChildren ||
        (kind == kNameWide && entry.name.size() > kMaxWideNameLength)) {
      return kNotSaved;
    }
    length +=
        entry.dataSize() + kIndexRecordSize + uint64_t{kChildRefSize} * entry.children.size() +
        nameSectionLength(kind, entry.name.size()) + nameSectionPadding(kind, entry.name.size());
  }
  if (length > kMaxFileLength) return kNotSaved;

  std::unique_ptr<FileStream> stream = permissionsOf.empty()
                                           ? fileSystem_.open(target, OpenMode::kCreate)
                                           : fileSystem_.createPrivate(target, permissionsOf);
  if (!stream) return kNotSaved;
  auto abandon = [&] {
    stream->close();
    fileSystem_.remove(target);
    return kNotSaved;
  };

  // Key order without touching the store; entries sharing a key keep their
  // store order.
  std::vector<uint32_t> keyOrder(count);
  std::iota(keyOrder.begin(), keyOrder.end(), 0u);
  std::stable_sort(keyOrder.begin(), keyOrder.end(), [&](uint32_t a, uint32_t b) {
    return chunkKey(chunks_[a].type, chunks_[a].number) <
           chunkKey(chunks_[b].type, chunks_[b].number);
  });

  std::vector<Placement> placements(count);
  Output out(stream.get());
  out.seek(kFileHeaderSize);
  uint32_t position = kFileHeaderSize;
  std::vector<uint8_t> buffer;
  for (uint32_t index : keyOrder) {
    const ChunkEntry& entry = chunks_[index];
    Placement& placement = placements[index];
    const uint32_t size = entry.dataSize();
    placement.writePosition = position;
    if (size > 0) {
      if (buffer.size() < size) buffer.resize(size);
      if (entry.readData(buffer.data()) != 1) return abandon();
      if (!out.write(buffer.data(), size)) return abandon();
      std::memcpy(placement.leading, buffer.data(), std::min<size_t>(size, kMarkerProbeSize));
    }
    position += size;
  }
  buffer.clear();
  buffer.shrink_to_fit();

  const uint32_t indexOffset = position;
  out.seek(static_cast<int64_t>(indexOffset) + kIndexHeaderSize);
  uint32_t areaSize = 0;
  for (size_t index = 0; index < count; ++index) {
    const ChunkEntry& entry = chunks_[index];
    Placement& placement = placements[index];
    const NameKind kind = writtenNameKind(entry);
    const uint32_t size = entry.dataSize();
    const uint8_t* probe = placement.leading;
    const size_t probed = std::min<size_t>(size, kMarkerProbeSize);

    IndexRecord record;
    record.type = entry.type;
    record.number = entry.number;
    record.dataPosition = placement.writePosition;
    record.flags =
        flagsFor(hasPothTag(probe, probed), entry.ownerCount, hasCompressedTag(probe, probed));
    record.dataSize = size;
    record.childCount = static_cast<uint16_t>(entry.children.size());
    record.ownerCount = entry.ownerCount;
    uint8_t bytes[kIndexRecordSize];
    encodeIndexRecord(record, bytes);
    out.write(bytes, sizeof bytes);
    for (const ChildRef& ref : entry.children) {
      uint8_t refBytes[kChildRefSize];
      encodeChildRef(ref, refBytes);
      out.write(refBytes, sizeof refBytes);
    }
    writeNameSection(out, entry, kind);
    if (!out.ok()) return abandon();
    placement.recordOffset = areaSize;
    placement.recordSize =
        static_cast<uint32_t>(kIndexRecordSize + kChildRefSize * entry.children.size() +
                              nameSectionLength(kind, entry.name.size()));
    areaSize += placement.recordSize + nameSectionPadding(kind, entry.name.size());
  }

  for (uint32_t index : keyOrder) {
    uint8_t bytes[kIndexLocatorSize];
    encodeIndexLocator({placements[index].recordOffset, placements[index].recordSize}, bytes);
    out.write(bytes, sizeof bytes);
  }

  IndexHeader indexHeader;
  indexHeader.byteOrder = byteOrder_;
  indexHeader.chunkCount = static_cast<uint32_t>(count);
  indexHeader.areaSize = areaSize;
  FileHeader header;
  header.creator = creator_;
  header.version1 = version1_;
  header.version2 = version2_;
  header.byteOrder = byteOrder_;
  header.indexOffset = indexOffset;
  header.indexSize = static_cast<uint32_t>(kIndexHeaderSize + areaSize + kIndexLocatorSize * count);
  header.fileLength = header.fileLengthCopy = header.indexOffset + header.indexSize;

  uint8_t indexHeaderBytes[kIndexHeaderSize];
  encodeIndexHeader(indexHeader, indexHeaderBytes);
  uint8_t headerBytes[kFileHeaderSize];
  encodeFileHeader(header, headerBytes);
  out.seek(indexOffset);
  out.write(indexHeaderBytes, sizeof indexHeaderBytes);
  out.seek(0);
  out.write(headerBytes, sizeof headerBytes);
  // The new file must be complete on disk before anything relies on it.
  if (!out.ok() || !stream->sync()) return abandon();

  // Everything is written: bind the document to the new file.
  for (size_t index = 0; index < count; ++index) {
    ChunkEntry& entry = chunks_[index];
    const Placement& placement = placements[index];
    const uint32_t size = entry.dataSize();
    entry.saveIndex = static_cast<uint32_t>(index);
    entry.writePosition = placement.writePosition;
    entry.recordOffset = placement.recordOffset;
    entry.recordSize = placement.recordSize;
    // The in-memory copy is no longer read; release it now.
    entry.memoryData.reset();
    entry.memorySize = 0;
    entry.sourceFile = stream.get();
    entry.attachFileData(placement.writePosition, size, placement.leading);
  }
  std::vector<ChunkEntry> sorted;
  sorted.reserve(count);
  for (uint32_t index : keyOrder) sorted.push_back(std::move(chunks_[index]));
  chunks_ = std::move(sorted);
  rebuildKeyIndex();
  if (file_) file_->close();
  file_ = std::move(stream);
  path_ = target;
  return kSaved;
}

}  // namespace splicewell
