// Opening a chunky file: validating its header and index and building one
// entry per index record. Every offset and length read from the file is
// checked against the file's real length, in 64-bit arithmetic, before it is
// used, so that no bytes are read from outside the file and nothing larger
// than the file is allocated.
#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <new>
#include <string>

#include "chunky/chunky_file.h"
#include "chunky/coding.h"
#include "chunky/key_map.h"
#include "platform/memory.h"

namespace splicewell {
namespace {

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

std::string format(const char* fmt, ...) {
  char text[256];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  return text;
}

constexpr uint8_t kNoLeadingBytes[kMarkerProbeSize] = {};
// Entries are visited in order of their data, all over the store: ask for
// the one this far ahead, so that the waits for memory overlap.
constexpr size_t kLookAhead = 8;

bool lies(uint64_t position, uint64_t length, uint64_t fileLength) {
  return position <= fileLength && length <= fileLength - position;
}

}  // namespace

// Serves the records of the index data area, visited in order of their
// offsets, from a window that slides forward through the file: the area is
// read once, front to back, without being held whole. Every byte is read at
// most once whatever the records' sizes and overlaps, so a hostile index
// costs no more reading than a sound one.
class RecordWindow {
 public:
  RecordWindow(FileStream& file, uint64_t fileLength) : file_(file), fileLength_(fileLength) {}

  // The `length` bytes at `position`, which lie in the file; null when they
  // cannot be read. Valid until the next call.
  const uint8_t* bytesAt(uint64_t position, uint64_t length) {
    if (position < start_) {  // behind the window: start afresh there
      bytes_.clear();
      start_ = position;
    }
    const uint64_t end = position + length;
    uint64_t have = start_ + bytes_.size();
    if (end > have) {
      // Bytes before `position` are done with. Dropping them costs a move of
      // the rest, so they go once they are at least half the window.
      const uint64_t done = position - start_;
      if (done >= bytes_.size()) {
        bytes_.clear();
        start_ = have = position;
      } else if (done >= bytes_.size() / 2) {
        bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<ptrdiff_t>(done));
        start_ = position;
      }
      // Read on from the window's end, a window's worth ahead or to the
      // record's end, whichever is further, but not past the file's end.
      const uint64_t until = std::min(std::max(end, have + kWindow), fileLength_);
      const size_t kept = bytes_.size();
      bytes_.resize(kept + static_cast<size_t>(until - have));
      if (!file_.seek(static_cast<int64_t>(have), SeekOrigin::kBegin) ||
          file_.read(bytes_.data() + kept, bytes_.size() - kept) != bytes_.size() - kept) {
        bytes_.clear();
        start_ = 0;
        return nullptr;
      }
    }
    return bytes_.data() + (position - start_);
  }

 private:
  static constexpr uint64_t kWindow = 1 << 20;
  FileStream& file_;
  const uint64_t fileLength_;
  std::vector<uint8_t> bytes_;  // the file's bytes from start_ on
  uint64_t start_ = 0;
};

uint32_t claimedChunkCount(FileSystem& fileSystem, const std::u16string& path) {
  std::unique_ptr<FileStream> file = fileSystem.open(path, OpenMode::kRead);
  if (!file) return 0;
  uint8_t headerBytes[kFileHeaderSize];
  uint8_t indexHeaderBytes[kIndexHeaderSize];
  uint32_t claimed = 0;
  if (file->read(headerBytes, kFileHeaderSize) == kFileHeaderSize) {
    const FileHeader header = decodeFileHeader(headerBytes);
    // The length is the file's real one, so the claim is bounded by it.
    if (header.magic == kMagic && file->seek(0, SeekOrigin::kEnd) &&
        file->tell() == int64_t{header.fileLength} &&
        lies(header.indexOffset, kIndexHeaderSize, header.fileLength) &&
        file->seek(header.indexOffset, SeekOrigin::kBegin) &&
        file->read(indexHeaderBytes, kIndexHeaderSize) == kIndexHeaderSize) {
      const IndexHeader index = decodeIndexHeader(indexHeaderBytes);
      if (uint64_t{kIndexLocatorSize} * index.chunkCount <= header.fileLength) {
        claimed = index.chunkCount;
      }
    }
  }
  file->close();
  return claimed;
}

OpenStatus ChunkyFile::open(const std::u16string& path) {
  return openWith(path, OpenMode::kUpdate);
}

OpenStatus ChunkyFile::openForReading(const std::u16string& path) {
  return openWith(path, OpenMode::kRead);
}

OpenStatus ChunkyFile::refuse(OpenStatus status, std::string problem) {
  openProblem_ = std::move(problem);
  return status;
}

OpenStatus ChunkyFile::openWith(const std::u16string& path, OpenMode mode) {
  if (isOpen_) return refuse(kOpenFailed, "the document is already open");
  path_ = path;
  if (path.empty()) return refuse(kOpenFailed, "the path is empty");
  file_ = fileSystem_.open(path, mode);
  if (!file_) {
    return refuse(kOpenFailed, mode == OpenMode::kRead
                                   ? "the file cannot be opened for reading"
                                   : "the file cannot be opened for reading and writing");
  }
  openMode_ = mode;
  const OpenStatus status = loadIndex();
  if (status == kOpened) {
    isOpen_ = true;
    openProblem_.clear();
    return kOpened;
  }
  close();
  return status;
}

OpenStatus ChunkyFile::loadIndex() {
  if (!file_) return refuse(kNoFile, "the document has no open file");
  // The store is built afresh from the file, also when loading again.
  chunks_.clear();
  pendingOrder_.clear();
  arena_.release();
  dropIndexes();
  cursor_ = -1;

  uint8_t headerBytes[kFileHeaderSize];
  if (!file_->seek(0, SeekOrigin::kBegin) ||
      file_->read(headerBytes, kFileHeaderSize) != kFileHeaderSize) {
    return refuse(kNotChunky, "the file is shorter than the 128-byte file header");
  }
  const FileHeader header = decodeFileHeader(headerBytes);
  if (header.magic != kMagic) {
    return refuse(kNotChunky,
                  format("magic is 0x%08" PRIX32 ", expected 0x%08" PRIX32, header.magic, kMagic));
  }
  if (header.fileLength != header.fileLengthCopy) {
    return refuse(kNotChunky, format("fileLength %" PRIu32 " differs from its copy %" PRIu32,
                                     header.fileLength, header.fileLengthCopy));
  }
  if (!file_->seek(0, SeekOrigin::kEnd)) return refuse(kNotChunky, "cannot measure the file");
  const int64_t realLength = file_->tell();
  if (realLength < 0 || !file_->seek(kFileHeaderSize, SeekOrigin::kBegin)) {
    return refuse(kNotChunky, "cannot measure the file");
  }
  if (static_cast<uint64_t>(realLength) != header.fileLength) {
    return refuse(kNotChunky, format("fileLength %" PRIu32 " differs from the real length %" PRId64,
                                     header.fileLength, realLength));
  }
  if (!isAcceptedByteOrder(header.byteOrder)) {
    return refuse(kNotChunky,
                  format("byteOrder 0x%08" PRIX32 " is not accepted", header.byteOrder));
  }
  creator_ = header.creator;
  version1_ = header.version1;
  version2_ = header.version2;
  byteOrder_ = header.byteOrder;

  const uint64_t fileLength = header.fileLength;
  const uint64_t indexOffset = header.indexOffset;
  if (!lies(indexOffset, kIndexHeaderSize, fileLength)) {
    return refuse(kIndexDamaged, format("the index header at %" PRIu64
                                        " runs past the end of the file (%" PRIu64 " bytes)",
                                        indexOffset, fileLength));
  }
  uint8_t indexHeaderBytes[kIndexHeaderSize];
  if (!file_->seek(static_cast<int64_t>(indexOffset), SeekOrigin::kBegin) ||
      file_->read(indexHeaderBytes, kIndexHeaderSize) != kIndexHeaderSize) {
    return refuse(kIndexDamaged, "the index cannot be read");
  }
  const IndexHeader indexHeader = decodeIndexHeader(indexHeaderBytes);
  if (indexHeader.markerMinusOne != kMarkerMinusOne) {
    return refuse(kIndexDamaged, format("index marker is 0x%08" PRIX32 ", expected 0xFFFFFFFF",
                                        indexHeader.markerMinusOne));
  }
  if (indexHeader.markerTwenty != kMarkerTwenty) {
    return refuse(kIndexDamaged,
                  format("index marker is %" PRIu32 ", expected 20", indexHeader.markerTwenty));
  }
  if (!isAcceptedByteOrder(indexHeader.byteOrder)) {
    return refuse(kIndexDamaged,
                  format("index byteOrder 0x%08" PRIX32 " is not accepted", indexHeader.byteOrder));
  }

  const uint64_t areaStart = indexOffset + kIndexHeaderSize;
  const uint64_t locatorsAt = areaStart + indexHeader.areaSize;
  const uint64_t locatorBytes = uint64_t{kIndexLocatorSize} * indexHeader.chunkCount;
  if (!lies(locatorsAt, locatorBytes, fileLength)) {
    return refuse(kIndexDamaged, format("%" PRIu32 " locators at %" PRIu64
                                        " run past the end of the file (%" PRIu64 " bytes)",
                                        indexHeader.chunkCount, locatorsAt, fileLength));
  }
  // The locators lie in the file, so they are no larger than it.
  std::vector<uint8_t> locators;
  reserveLarge(locators, static_cast<size_t>(locatorBytes));
  locators.resize(static_cast<size_t>(locatorBytes));
  if (!locators.empty() && (!file_->seek(static_cast<int64_t>(locatorsAt), SeekOrigin::kBegin) ||
                            file_->read(locators.data(), locators.size()) != locators.size())) {
    return refuse(kIndexDamaged, "the index cannot be read");
  }
  auto locatorAt = [&locators](uint32_t i) {
    return decodeIndexLocator(locators.data() + uint64_t{kIndexLocatorSize} * i);
  };
  // Store order is the order of the records in the index data area (among
  // records at the same offset, locator order), so the entries are built in
  // that order and never need sorting; and the records, visited in that
  // order, are read front to back through a window instead of all at once.
  const uint32_t count = indexHeader.chunkCount;
  const std::vector<uint32_t> recordOrder =
      sortedOrder(count, [&](uint32_t i) { return locatorAt(i).recordOffset; });
  reserveStore(count);
  // Room for chunks to come is only a hint: without it the store grows when
  // they come.
  if (expectedAdditions_ > 0 && expectedAdditions_ <= chunks_.max_size() - count) {
    try {
      reserveStore(size_t{count} + expectedAdditions_);
    } catch (const std::bad_alloc&) {
    }
  }
  RecordWindow window(*file_, fileLength);
  for (uint32_t i : recordOrder) {
    const OpenStatus status = loadRecord(locatorAt(i), areaStart, window, fileLength);
    if (status != kOpened) {
      openProblem_ = format("record %" PRIu32 " of %" PRIu32 ": ", i, count) + openProblem_;
      return status;
    }
  }
  noteTypes(recordOrder);
  return probeData();
}

// Notes every chunk in the type number table, whose rows stand in the order
// in which the locators meet the types. The entries are visited in store
// order (entry k came from locator recordOrder[k]), each type's range and
// first locator gathered, and the rows then noted in that order: the same
// table as noting each locator's chunk in turn, without visiting the
// records at random.
void ChunkyFile::noteTypes(const std::vector<uint32_t>& recordOrder) {
  struct Range {
    ChunkType type;
    uint32_t firstLocator;
    ChunkNumber lowest;
    ChunkNumber highest;
  };
  std::vector<Range> ranges;
  KeyMap<uint32_t> rangeOfType;
  for (size_t k = 0; k < chunks_.size(); ++k) {
    const ChunkEntry& entry = chunks_[k];
    auto [at, added] = rangeOfType.insert(entry.type, static_cast<uint32_t>(ranges.size()));
    if (added) {
      ranges.push_back({entry.type, recordOrder[k], entry.number, entry.number});
      continue;
    }
    Range& range = ranges[*at];
    range.firstLocator = std::min(range.firstLocator, recordOrder[k]);
    range.lowest = std::min(range.lowest, entry.number);
    range.highest = std::max(range.highest, entry.number);
  }
  std::sort(ranges.begin(), ranges.end(),
            [](const Range& a, const Range& b) { return a.firstLocator < b.firstLocator; });
  for (const Range& range : ranges) {
    typeNumbers_.noteNumber(range.type, range.lowest);
    typeNumbers_.noteNumber(range.type, range.highest);
  }
}

// Derives every entry's markers from the leading bytes of its data. The
// probes go in order of position, and probes with little between them are
// served by one read, so a file of many small chunks costs few reads and
// one of large chunks reads only a few bytes of each.
OpenStatus ChunkyFile::probeData() {
  constexpr uint64_t kWindow = 64 * 1024;
  constexpr uint64_t kGap = 4096;
  // The probes, gathered from the store in one pass and put in order of
  // position.
  struct Probe {
    uint32_t position;
    uint32_t length;
    uint32_t entry;
  };
  std::vector<Probe> probes;
  reserveLarge(probes, chunks_.size());
  for (uint32_t i = 0; i < chunks_.size(); ++i) {
    const ChunkEntry& e = chunks_[i];
    if (e.fileSize > 0) {
      probes.push_back({e.filePosition,
                        static_cast<uint32_t>(std::min<size_t>(e.fileSize, kMarkerProbeSize)), i});
    }
  }
  radixSort(probes, [](const Probe& p) { return p.position; });
  auto probeAt = [&](size_t k) -> const Probe& { return probes[k]; };
  auto probeEnd = [](const Probe& p) { return uint64_t{p.position} + p.length; };
  std::vector<uint8_t> window;
  for (size_t first = 0; first < probes.size();) {
    const uint64_t start = probeAt(first).position;
    uint64_t end = probeEnd(probeAt(first));
    size_t last = first + 1;
    while (last < probes.size() && probeAt(last).position <= end + kGap &&
           probeEnd(probeAt(last)) - start <= kWindow) {
      end = std::max(end, probeEnd(probeAt(last)));
      ++last;
    }
    window.resize(static_cast<size_t>(end - start));
    if (!file_->seek(static_cast<int64_t>(start), SeekOrigin::kBegin) ||
        file_->read(window.data(), window.size()) != window.size()) {
      return refuse(kIndexDamaged, format("the data at %" PRIu64 " cannot be read", start));
    }
    for (; first < last; ++first) {
      if (first + kLookAhead < last) prefetchEntry(chunks_[probeAt(first + kLookAhead).entry]);
      const Probe& probe = probeAt(first);
      ChunkEntry& entry = chunks_[probe.entry];
      entry.attachFileData(entry.filePosition, entry.fileSize,
                           window.data() + (probe.position - start));
    }
  }
  return kOpened;
}

OpenStatus ChunkyFile::loadRecord(const IndexLocator& locator, uint64_t areaStart,
                                  RecordWindow& window, uint64_t fileLength) {
  const uint64_t recordAt = areaStart + locator.recordOffset;
  if (!lies(recordAt, kIndexRecordSize, fileLength)) {
    return refuse(kIndexDamaged,
                  format("the record at %" PRIu64 " runs past the end of the file", recordAt));
  }
  if (locator.recordSize < kIndexRecordSize) {
    return refuse(kIndexDamaged, format("recordSize %" PRIu32 " is below 20", locator.recordSize));
  }
  if (!lies(recordAt, locator.recordSize, fileLength)) {
    return refuse(kIndexDamaged, format("the record at %" PRIu64 " of %" PRIu32
                                        " bytes runs past the end of the file",
                                        recordAt, locator.recordSize));
  }
  const uint8_t* bytes = window.bytesAt(recordAt, locator.recordSize);
  if (bytes == nullptr) {
    return refuse(kIndexDamaged, format("the record at %" PRIu64 " cannot be read", recordAt));
  }
  const IndexRecord record = decodeIndexRecord(bytes);
  const uint64_t fixedLength = kIndexRecordSize + uint64_t{kChildRefSize} * record.childCount;
  if (fixedLength > locator.recordSize) {
    return refuse(kIndexDamaged,
                  format("%" PRIu16 " child references do not fit in recordSize %" PRIu32,
                         record.childCount, locator.recordSize));
  }
  if (!lies(record.dataPosition, record.dataSize, fileLength)) {
    return refuse(kIndexDamaged, format("the data of %" PRIu32 " bytes at %" PRIu32
                                        " runs past the end of the file",
                                        record.dataSize, record.dataPosition));
  }

  // The record holds together: its entry is built in place at the end of the
  // store, where the index and the table are not yet kept (loadIndex builds
  // them once every entry is in).
  ChunkEntry& entry = chunks_.emplace_back(arena_, file_.get());
  entry.type = record.type;
  entry.number = record.number;
  entry.fileFlags = record.flags;
  entry.ownerCount = record.ownerCount;
  entry.reserveChildren(record.childCount);
  for (uint32_t i = 0; i < record.childCount; ++i) {
    entry.addChild(decodeChildRef(bytes + kIndexRecordSize + uint64_t{kChildRefSize} * i));
  }
  entry.recordOffset = locator.recordOffset;

  // The name section. A marker or length that does not fit leaves the chunk
  // without a name; that is not an error.
  const uint64_t size = locator.recordSize;
  if (size >= fixedLength + 3) {
    const uint8_t* section = bytes + fixedLength;
    const uint16_t marker = static_cast<uint16_t>(section[0] | (section[1] << 8));
    if (marker == kNarrowNameMarker) {
      const uint32_t length = section[2];
      if (fixedLength + 3 + length <= size) {
        const uint8_t* units = section + 3;
        const size_t used = static_cast<size_t>(std::find(units, units + length, uint8_t{0}) -
                                                units);  // up to the first zero
        std::copy(units, units + used,
                  entry.setNameInPlace(used, used == 0 ? kNameNone : kNameNarrow));
      }
    } else if (marker == kWideNameMarker && fixedLength + 4 <= size) {
      const uint32_t length = static_cast<uint32_t>(section[2] | (section[3] << 8));
      if (fixedLength + 4 + 2 * uint64_t{length} <= size) {
        const uint8_t* units = section + 4;
        size_t used = 0;
        while (used < length && (units[2 * used] | units[2 * used + 1]) != 0) ++used;
        char16_t* name = entry.setNameInPlace(used, used == 0 ? kNameNone : kNameWide);
        for (size_t i = 0; i < used; ++i) {
          name[i] = static_cast<char16_t>(units[2 * i] | (units[2 * i + 1] << 8));
        }
      }
    }
  }

  // The markers are derived once every record is in (probeData), so that the
  // leading bytes are read in order of position rather than record by record.
  entry.attachFileData(record.dataPosition, record.dataSize, kNoLeadingBytes);
  return kOpened;
}

}  // namespace splicewell
