// Writing a document as a complete chunky file: data in key order from
// position 128, index records in store order, locators in key order, then the
// two headers. Every read, seek, write and flush is checked; the document is
// rebound to the new file only once all of it is written and on disk, so a
// failed save leaves the document exactly as it was.
#include <algorithm>
#include <cstring>
#include <future>
#include <memory>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "chunky/chunky_file.h"
#include "chunky/key_map.h"
#include "chunky/piece_exchange.h"
#include "platform/memory.h"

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
};

// Where a chunk's data lies: `size` bytes at `position` of the file in
// slot `source` of the writer's table of files, or in the entry's memory.
struct DataPlace {
  uint32_t position = 0;
  uint32_t size = 0;
  uint32_t source = 0;
};
constexpr uint32_t kInMemory = UINT32_MAX;

// Data copied in one piece: bytes that lie back to back in one file.
struct Run {
  FileStream* source = nullptr;
  uint64_t position = 0;
  uint64_t size = 0;
};

// Runs shorter than this go through the buffer: a direct copy costs a system
// call and a flush of the output, which small chunks do not repay.
constexpr uint64_t kDirectCopyMinimum = 256 * 1024;
// Runs are cut at this length, so progress is told now and then.
constexpr uint64_t kLongestRun = 64 << 20;
// A copy through the buffer moves this much at a time.
constexpr size_t kCopyPiece = 4 << 20;
// How far ahead a pass in key order asks for what it will visit.
constexpr size_t kLookAhead = 16;
// Progress is told at most once per this many bytes.
constexpr uint64_t kProgressStep = 4 << 20;

class Output {
 public:
  explicit Output(FileStream* stream) : stream_(stream) {}
  bool write(const void* data, size_t size) {
    ok_ = ok_ && stream_->write(data, size) == size;
    return ok_;
  }
  bool seek(int64_t position) {
    ok_ = ok_ && stream_->seek(position, SeekOrigin::kBegin);
    return ok_;
  }
  // The current position, or -1 (and no longer ok) when it cannot be told.
  int64_t tell() {
    const int64_t position = ok_ ? stream_->tell() : -1;
    ok_ = position >= 0;
    return position;
  }
  bool ok() const { return ok_; }

  // Copies a run to the current position: directly where the platform
  // offers it, otherwise (or when a direct copy stops short) through
  // `buffer`. Sets `unreadable` to the source when that cannot be read.
  bool copy(const Run& run, std::vector<uint8_t>& buffer, const FileStream** unreadable) {
    if (!ok_ || run.size == 0) return ok_;
    if (run.source == nullptr) return ok_ = false;
    if (run.size >= kDirectCopyMinimum) {
      const int64_t start = stream_->tell();
      const int64_t copied =
          start < 0 ? -1
                    : stream_->copyFrom(*run.source, static_cast<int64_t>(run.position), run.size);
      if (copied == static_cast<int64_t>(run.size)) return true;
      // Start the run again through the buffer, which tells a source that
      // cannot be read from a target that cannot be written.
      if (copied >= 0 && !seek(start)) return false;
    }
    for (uint64_t done = 0; done < run.size;) {
      const size_t piece = static_cast<size_t>(std::min<uint64_t>(run.size - done, kCopyPiece));
      if (buffer.size() < piece) {
        reserveLarge(buffer, piece);
        buffer.resize(piece);
      }
      if (!run.source->seek(static_cast<int64_t>(run.position + done), SeekOrigin::kBegin) ||
          run.source->read(buffer.data(), piece) != piece) {
        *unreadable = run.source;
        return ok_ = false;
      }
      if (!write(buffer.data(), piece)) return false;
      done += piece;
    }
    return true;
  }

 private:
  FileStream* stream_;
  bool ok_ = true;
};

// Encodes the name section and its padding at `section`, which has room for
// both.
void encodeNameSection(const ChunkEntry& entry, NameKind kind, uint8_t* section) {
  const size_t length = entry.name.size();
  // The terminator and the padding are zeros.
  std::memset(section, 0, nameSectionLength(kind, length) + nameSectionPadding(kind, length));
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
}

// The index is gathered in pieces of this size: larger than the stream's own
// buffer, so that each piece goes straight to the file instead of being
// copied once more.
constexpr size_t kPieceSize = 4 << 20;
// The largest record there can be fits in one piece.
static_assert(kPieceSize >= kIndexRecordSize + kChildRefSize * kMaxChildren +
                                2 * size_t{kMaxWideNameLength} + 6 + 2);
// How many pieces an index encoded on a second thread may run ahead.
constexpr size_t kPiecesAhead = 4;

// Gathers the many small pieces of the index (records, locators) into large
// writes.
class Gather {
 public:
  // `expected` is how many bytes will be gathered in all: a small index
  // needs no large buffer.
  Gather(Output& out, uint64_t expected) : out_(out) {
    const auto size = static_cast<size_t>(std::min<uint64_t>(kPieceSize, expected));
    reserveLarge(bytes_, size);
    bytes_.resize(size);
  }
  // Room for `size` bytes, to be filled before the next call.
  uint8_t* claim(size_t size) {
    if (used_ + size > bytes_.size()) {
      flush();
      if (size > bytes_.size()) bytes_.resize(size);
    }
    uint8_t* room = bytes_.data() + used_;
    used_ += size;
    return room;
  }
  void flush() {
    out_.write(bytes_.data(), used_);
    used_ = 0;
  }

 private:
  Output& out_;
  std::vector<uint8_t> bytes_;
  size_t used_ = 0;
};

// Gathers the index into the pieces of an exchange, for a writer on another
// thread.
class Filler {
 public:
  explicit Filler(PieceExchange& exchange) : exchange_(exchange) {}
  // As Gather's; null once the writer has stopped taking pieces.
  uint8_t* claim(size_t size) {
    if (piece_ != nullptr && piece_->used + size > piece_->size) flush();
    if (piece_ == nullptr && (piece_ = exchange_.empty()) == nullptr) return nullptr;
    uint8_t* room = piece_->bytes.get() + piece_->used;
    piece_->used += size;
    return room;
  }
  void flush() {
    if (piece_ != nullptr) exchange_.filled(piece_);
    piece_ = nullptr;
  }

 private:
  PieceExchange& exchange_;
  Piece* piece_ = nullptr;
};

// Encodes the index area into `sink`: the records in store order, then the
// locators in key order. Every placement's write position must be set; its
// record offset and size are filled in. Returns the records' size with their
// padding, or nothing when the sink stopped taking bytes.
template <typename Sink>
std::optional<uint32_t> encodeIndexArea(const std::vector<ChunkEntry>& chunks,
                                        const std::vector<uint32_t>& keyOrder,
                                        std::vector<Placement>& placements, Sink& sink) {
  const size_t count = chunks.size();
  uint32_t areaSize = 0;
  for (size_t index = 0; index < count; ++index) {
    const ChunkEntry& entry = chunks[index];
    Placement& placement = placements[index];
    const NameKind kind = writtenNameKind(entry);
    const size_t children = entry.children.size();
    const uint32_t nameLength = nameSectionLength(kind, entry.name.size());
    const uint32_t padding = nameSectionPadding(kind, entry.name.size());

    IndexRecord record;
    record.type = entry.type;
    record.number = entry.number;
    record.dataPosition = placement.writePosition;
    // The markers were derived from these very bytes when the data was
    // attached (read from its file, or handed over in memory), so they are
    // those of the data written.
    record.flags = flagsFor(entry.pothMarker, entry.ownerCount, entry.compressedMarker);
    record.dataSize = entry.dataSize();
    record.childCount = static_cast<uint16_t>(children);
    record.ownerCount = entry.ownerCount;
    placement.recordOffset = areaSize;
    placement.recordSize =
        static_cast<uint32_t>(kIndexRecordSize + kChildRefSize * children + nameLength);
    uint8_t* bytes = sink.claim(placement.recordSize + padding);
    if (bytes == nullptr) return std::nullopt;
    encodeIndexRecord(record, bytes);
    for (size_t k = 0; k < children; ++k) {
      encodeChildRef(entry.children[k], bytes + kIndexRecordSize + kChildRefSize * k);
    }
    encodeNameSection(entry, kind, bytes + kIndexRecordSize + kChildRefSize * children);
    areaSize += placement.recordSize + padding;
  }
  for (size_t k = 0; k < count; ++k) {
    if (k + kLookAhead < count) __builtin_prefetch(&placements[keyOrder[k + kLookAhead]]);
    const uint32_t i = keyOrder[k];
    uint8_t* bytes = sink.claim(kIndexLocatorSize);
    if (bytes == nullptr) return std::nullopt;
    encodeIndexLocator({placements[i].recordOffset, placements[i].recordSize}, bytes);
  }
  sink.flush();
  return areaSize;
}

// The index encoded on a second thread while this one writes the data, for
// an index large enough to repay the thread. The pieces go to their place
// in the file as they are ready, between the data's runs and after them.
// Destroying it stops the encoding and waits for the thread.
class IndexInBackground {
 public:
  // `areaStart` is where the index data area begins in the file. Throws
  // what making the pieces or the thread throws.
  IndexInBackground(const std::vector<ChunkEntry>& chunks, const std::vector<uint32_t>& keyOrder,
                    std::vector<Placement>& placements, uint64_t areaStart)
      : exchange_(kPiecesAhead, kPieceSize), next_(areaStart) {
    thread_ = std::thread([this, &chunks, &keyOrder, &placements] {
      Filler filler(exchange_);
      areaSize_ = encodeIndexArea(chunks, keyOrder, placements, filler);
      exchange_.finish();
    });
  }
  ~IndexInBackground() { stopAndJoin(); }

  IndexInBackground(const IndexInBackground&) = delete;
  IndexInBackground& operator=(const IndexInBackground&) = delete;

  // Writes the pieces encoded so far, if any, and returns to where `out`
  // was. False when a seek or a write failed.
  bool writeReady(Output& out) {
    Piece* piece = exchange_.tryNext();
    if (piece == nullptr) return out.ok();
    const int64_t resume = out.tell();
    out.seek(static_cast<int64_t>(next_));
    for (; piece != nullptr; piece = exchange_.tryNext()) write(out, piece);
    return out.seek(resume);
  }

  // Writes the index to `out` as it is encoded. Returns what encodeIndexArea
  // does, or nothing when a write failed.
  std::optional<uint32_t> writeTo(Output& out) {
    out.seek(static_cast<int64_t>(next_));
    while (Piece* piece = exchange_.next()) {
      if (!write(out, piece)) break;
    }
    stopAndJoin();
    return out.ok() ? areaSize_ : std::nullopt;
  }

 private:
  // Writes a piece at the current position, which must be next_, and gives
  // it back to be filled again.
  bool write(Output& out, Piece* piece) {
    const bool written = out.write(piece->bytes.get(), piece->used);
    next_ += piece->used;
    exchange_.written(piece);
    return written;
  }

  void stopAndJoin() {
    exchange_.stop();
    if (thread_.joinable()) thread_.join();
  }

  PieceExchange exchange_;
  uint64_t next_;  // where the next piece goes
  std::optional<uint32_t> areaSize_;
  std::thread thread_;
};

}  // namespace

SaveStatus ChunkyFile::saveToPath(const std::u16string& path, const SaveProgress& progress) {
  if (!isOpen_) return kNotSaved;
  // The same file under another spelling would be truncated while the
  // document's data still lies in it.
  if (path == path_ || fileSystem_.sameFile(path, path_)) return saveInPlace(progress);
  return writeTo(path, std::u16string(), progress);
}

SaveStatus ChunkyFile::writeTo(const std::u16string& target, const std::u16string& permissionsOf,
                               const SaveProgress& progress) {
  unreadableInLastSave_ = nullptr;
  if (!isOpen_) return kNotSaved;
  settleOrder();
  const size_t count = chunks_.size();

  // One pass over the store refuses, before anything is created, what the
  // layout cannot hold, and gathers what the data pass visits in key order,
  // so that it does not reach into the store at random: each chunk's key,
  // with its type as the slot of a table of types, and the place of its data.
  uint64_t length = kFileHeaderSize + kIndexHeaderSize + uint64_t{kIndexLocatorSize} * count;
  std::vector<uint64_t> keys;
  reserveLarge(keys, count);
  std::vector<DataPlace> places;
  reserveLarge(places, count);
  std::vector<Placement> placements;
  reserveLarge(placements, count);
  // The passes fill these front to back; another thread readies their memory
  // ahead of them.
  std::future<void> prefaulted =
      prefaultInBackground({spareCapacity(keys), spareCapacity(places), spareCapacity(placements)});
  KeyMap<uint32_t> typeSlots;
  std::vector<ChunkType> types;
  ChunkType lastType = 0;
  uint32_t lastSlot = UINT32_MAX;
  // The files the data lies in: a file's own, and those it was appended from.
  std::vector<FileStream*> sources;
  KeyMap<uint32_t> sourceSlots;
  FileStream* lastSource = nullptr;
  uint32_t lastSourceSlot = UINT32_MAX;
  for (const ChunkEntry& entry : chunks_) {
    const NameKind kind = writtenNameKind(entry);
    const uint32_t size = entry.dataSize();
    if (size > kMaxDataSize || entry.children.size() > kMaxChildren ||
        (kind == kNameWide && entry.name.size() > kMaxWideNameLength)) {
      return kNotSaved;
    }
    length += size + kIndexRecordSize + uint64_t{kChildRefSize} * entry.children.size() +
              nameSectionLength(kind, entry.name.size()) +
              nameSectionPadding(kind, entry.name.size());
    if (lastSlot == UINT32_MAX || entry.type != lastType) {
      auto [slot, added] = typeSlots.insert(entry.type, static_cast<uint32_t>(types.size()));
      if (added) types.push_back(entry.type);
      lastType = entry.type;
      lastSlot = *slot;
    }
    keys.push_back((uint64_t{lastSlot} << 32) | entry.number);
    if (!entry.dataOnFile) {
      places.push_back({0, size, kInMemory});
      continue;
    }
    if (lastSourceSlot == UINT32_MAX || entry.sourceFile != lastSource) {
      auto [slot, added] = sourceSlots.insert(reinterpret_cast<uintptr_t>(entry.sourceFile),
                                              static_cast<uint32_t>(sources.size()));
      if (added) sources.push_back(entry.sourceFile);
      lastSource = entry.sourceFile;
      lastSourceSlot = *slot;
    }
    places.push_back({entry.filePosition, size, lastSourceSlot});
  }
  if (length > kMaxFileLength) return kNotSaved;
  // The slots become ranks in type order, so that a key sorts as (type,
  // number) would, with fewer bytes for the sort to go through.
  std::vector<uint32_t> rankOfSlot(types.size());
  {
    std::vector<uint32_t> bySlot(types.size());
    for (uint32_t slot = 0; slot < types.size(); ++slot) bySlot[slot] = slot;
    std::sort(bySlot.begin(), bySlot.end(),
              [&](uint32_t a, uint32_t b) { return types[a] < types[b]; });
    for (uint32_t rank = 0; rank < bySlot.size(); ++rank) rankOfSlot[bySlot[rank]] = rank;
  }
  for (uint64_t& key : keys) {
    key = (uint64_t{rankOfSlot[static_cast<size_t>(key >> 32)]} << 32) | (key & 0xFFFFFFFF);
  }

  std::unique_ptr<FileStream> stream = permissionsOf.empty()
                                           ? fileSystem_.open(target, OpenMode::kCreate)
                                           : fileSystem_.createPrivate(target, permissionsOf);
  if (!stream) return kNotSaved;
  auto abandon = [&] {
    stream->close();
    fileSystem_.remove(target);
    return kNotSaved;
  };

  // Key order; entries sharing a key keep their store order. (The sort
  // frees `keys`, which must be readied by then.)
  if (prefaulted.valid()) prefaulted.wait();
  std::vector<uint32_t> keyOrder = orderOfKeys(std::move(keys));

  // Where each chunk's data goes: back to back in key order, from the end of
  // the header. With these known the index can be encoded, and a large one
  // is, on a second thread while the data is written.
  placements.resize(count);
  uint32_t indexOffset = kFileHeaderSize;
  for (size_t k = 0; k < count; ++k) {
    // Key order visits the places and placements at random: ask ahead.
    if (k + kLookAhead < count) {
      __builtin_prefetch(&places[keyOrder[k + kLookAhead]]);
      __builtin_prefetch(&placements[keyOrder[k + kLookAhead]]);
    }
    const uint32_t index = keyOrder[k];
    placements[index].writePosition = indexOffset;
    indexOffset += places[index].size;
  }
  std::unique_ptr<IndexInBackground> background;
  if (length - indexOffset > kPieceSize) {
    try {
      background = std::make_unique<IndexInBackground>(chunks_, keyOrder, placements,
                                                       uint64_t{indexOffset} + kIndexHeaderSize);
    } catch (const std::bad_alloc&) {
      // Encoded on this thread after the data instead.
    } catch (const std::system_error&) {
    }
  }

  // The data in key order. Data that lies back to back in one file (as a
  // file's own chunks and the chunks copied from another usually do) is
  // copied as one run; data held in memory is written as it is.
  Output out(stream.get());
  out.seek(kFileHeaderSize);
  uint32_t position = kFileHeaderSize;
  std::vector<uint8_t> buffer;
  Run run;
  uint64_t reported = 0;
  uint64_t checked = 0;
  auto finishRun = [&] {
    const bool copied = out.copy(run, buffer, &unreadableInLastSave_);
    run = Run();
    // The index pieces encoded meanwhile go out now and then, so that the
    // encoding never waits for the data to be done.
    if (background && position - checked >= kPieceSize / 4) {
      checked = position;
      if (!background->writeReady(out)) return false;
    }
    if (progress && position - reported >= kProgressStep) {
      reported = position;
      progress(position, length);
    }
    return copied;
  };
  for (size_t k = 0; k < count; ++k) {
    if (k + kLookAhead < count) __builtin_prefetch(&places[keyOrder[k + kLookAhead]]);
    const uint32_t index = keyOrder[k];
    const DataPlace& place = places[index];
    if (place.size > 0 && place.source != kInMemory) {
      FileStream* file = sources[place.source];
      if (run.source != file || run.position + run.size != place.position ||
          run.size + place.size > kLongestRun) {
        if (!finishRun()) return abandon();
        run = Run{file, place.position, 0};
      }
      run.size += place.size;
    } else if (place.size > 0) {
      if (!finishRun() || !out.write(chunks_[index].memoryData.get(), place.size)) {
        return abandon();
      }
    }
    position += place.size;
  }
  if (!finishRun()) return abandon();
  std::vector<uint8_t>().swap(buffer);
  std::vector<DataPlace>().swap(places);

  std::optional<uint32_t> encoded;
  if (background) {
    encoded = background->writeTo(out);
    background.reset();
  } else {
    out.seek(static_cast<int64_t>(indexOffset) + kIndexHeaderSize);
    Gather gather(out, length - indexOffset - kIndexHeaderSize);
    encoded = encodeIndexArea(chunks_, keyOrder, placements, gather);
  }
  if (!encoded) return abandon();
  const uint32_t areaSize = *encoded;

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
  if (progress) progress(length, length);

  // Everything is written: bind the document to the new file, in key order.
  for (size_t index = 0; index < count; ++index) {
    ChunkEntry& entry = chunks_[index];
    const Placement& placement = placements[index];
    entry.saveIndex = static_cast<uint32_t>(index);
    entry.writePosition = placement.writePosition;
    entry.recordOffset = placement.recordOffset;
    entry.recordSize = placement.recordSize;
    entry.moveFileData(stream.get(), placement.writePosition);
  }
  std::vector<Placement>().swap(placements);
  orderAfterSave(std::move(keyOrder));
  if (file_) file_->close();
  file_ = std::move(stream);
  path_ = target;
  return kSaved;
}

}  // namespace splicewell
