/*
 * Implements a chunk entry's operations. Names and child lists go into the entry's arena, while
 * data is either an owned heap copy or a position and size in a borrowed source file. Each way of
 * setting data derives the compressed and poth markers from its leading bytes. addChild keeps the
 * list sorted and free of duplicates, and the child it adds or selectChild picks is the one
 * readChild and setChildNumber act on.
 */
#include "chunky/chunk_entry.h"

#include <algorithm>
#include <cstring>

namespace splicewell {
namespace {

// (childId signed, then type unsigned): the order of a child list.
bool childLess(const ChildRef& a, const ChildRef& b) {
  if (a.childId != b.childId) return a.childId < b.childId;
  return a.type < b.type;
}

}  // namespace

int ChunkEntry::setName(std::u16string_view newName, bool wide) {
  // For example, u"abc" is narrow and a name holding unit 0x0100 is wide; an empty name is none
  // even when wide is asked for.
  NameKind kind = kNameNarrow;
  if (newName.empty()) {
    kind = kNameNone;
  } else if (wide || std::any_of(newName.begin(), newName.end(),
                                 [](char16_t unit) { return unit > 0xFF; })) {
    kind = kNameWide;
  }
  char16_t* units = setNameInPlace(newName.size(), kind);
  std::copy(newName.begin(), newName.end(), units);
  return 1;
}

char16_t* ChunkEntry::setNameInPlace(size_t length, NameKind kind) {
  // An empty name takes no arena space and leaves a null view of length 0; an old name's units
  // stay in the arena until release.
  char16_t* units = length == 0 ? nullptr : arena_->allocate<char16_t>(length);
  name = std::u16string_view(units, length);
  nameKind = kind;
  return units;
}

int ChunkEntry::setMemoryData(const uint8_t* buffer, uint32_t size) {
  // Clearing first means a size of 0 leaves no data and both markers false.
  clearData();
  if (size == 0) return 1;
  pothMarker = hasPothTag(buffer, size);
  compressedMarker = hasCompressedTag(buffer, size);
  memoryData = std::make_unique<uint8_t[]>(size);
  std::memcpy(memoryData.get(), buffer, size);
  memorySize = size;
  return 1;
}

bool ChunkEntry::attachFileData(uint32_t position, uint32_t size) {
  uint8_t probe[kMarkerProbeSize] = {};
  const size_t wanted = std::min<size_t>(size, kMarkerProbeSize);
  bool ok = true;
  if (wanted > 0) {
    ok = false;
    if (sourceFile != nullptr) {
      const int64_t saved = sourceFile->tell();
      ok = saved >= 0 && sourceFile->seek(position, SeekOrigin::kBegin) &&
           sourceFile->read(probe, wanted) == wanted;
      // The position is put back even when the probe failed; a failed restore counts as failure
      // too.
      if (saved >= 0 && !sourceFile->seek(saved, SeekOrigin::kBegin)) ok = false;
    }
  }
  // Bytes that could not be read carry no tag.
  attachFileData(position, size, probe);
  // Position and size stay attached on failure; only the return value tells the caller.
  if (!ok) compressedMarker = pothMarker = false;
  return ok;
}

void ChunkEntry::attachFileData(uint32_t position, uint32_t size, const uint8_t* leadingBytes) {
  const size_t probed = std::min<size_t>(size, kMarkerProbeSize);
  compressedMarker = hasCompressedTag(leadingBytes, probed);
  pothMarker = hasPothTag(leadingBytes, probed);
  filePosition = position;
  fileSize = size;
  dataOnFile = true;
}

void ChunkEntry::moveFileData(FileStream* file, uint32_t position) {
  // The size is read before the copy is dropped, while dataSize still looks at memorySize; the
  // markers are kept.
  fileSize = dataSize();
  memoryData.reset();
  memorySize = 0;
  sourceFile = file;
  filePosition = position;
  dataOnFile = true;
}

void ChunkEntry::clearData() {
  dataOnFile = false;
  fileSize = 0;
  filePosition = 0;
  memoryData.reset();
  memorySize = 0;
  compressedMarker = false;
  pothMarker = false;
}

int ChunkEntry::readData(uint8_t* buffer) const {
  if (!dataOnFile) {
    if (memorySize > 0) std::memcpy(buffer, memoryData.get(), memorySize);
    return 1;
  }
  // Data on file without a source fails even when its size is 0.
  if (sourceFile == nullptr) return 0;
  if (fileSize == 0) return 1;
  if (!sourceFile->seek(filePosition, SeekOrigin::kBegin)) return 0;
  return sourceFile->read(buffer, fileSize) == fileSize ? 1 : 0;
}

uint16_t ChunkEntry::addChild(const ChildRef& ref) {
  // Children usually arrive in order: then the place is the end.
  ChildRef* place = children.end();
  // Example: in (1,A),(3,A), adding (2,A) finds place 1; adding (3,A) finds place 2, where (3,A)
  // just before it marks a duplicate.
  if (!children.empty() && !childLess(children[children.size() - 1], ref)) {
    place = std::upper_bound(children.begin(), children.end(), ref, childLess);
  }
  if (place != children.begin()) {
    const ChildRef& before = *(place - 1);
    if (before.childId == ref.childId && before.type == ref.type) {
      currentChild = kNoChild;
      return kNoChild;
    }
  }
  const size_t at = static_cast<size_t>(place - children.begin());
  if (children.size_ == children.capacity_) {
    // Capacity goes 0, 4, 8, 16; the outgrown piece stays in the arena.
    reserveChildren(std::max<size_t>(4, 2 * size_t{children.capacity_}));
  }
  std::copy_backward(children.begin() + at, children.end(), children.end() + 1);
  children.data_[at] = ref;
  ++children.size_;
  currentChild = static_cast<uint16_t>(at);
  return currentChild;
}

void ChunkEntry::reserveChildren(size_t count) {
  if (count <= children.capacity_) return;
  if (count > UINT32_MAX) throw std::bad_alloc();
  ChildRef* grown = arena_->allocate<ChildRef>(count);
  std::copy(children.begin(), children.end(), grown);
  children.data_ = grown;
  children.capacity_ = static_cast<uint32_t>(count);
}

void ChunkEntry::moveTo(ChunkArena& arena) {
  if (arena_ == &arena) return;
  arena_ = &arena;
  // The list is emptied so reserveChildren allocates in the new arena instead of finding enough
  // capacity; the old pieces are read from the old arena, which must still be alive.
  const ChildList old = children;
  children = ChildList();
  reserveChildren(old.size());
  std::copy(old.begin(), old.end(), children.data_);
  children.size_ = old.size_;
  const std::u16string_view oldName = name;
  std::copy(oldName.begin(), oldName.end(), setNameInPlace(oldName.size(), nameKind));
}

int ChunkEntry::selectChild(uint16_t index) {
  if (index >= children.size()) return 0;
  currentChild = index;
  return 1;
}

int ChunkEntry::readChild(ChildRef* ref) const {
  // Both no current child, as after a duplicate add, and an index beyond the list give 0.
  if (currentChild == kNoChild || currentChild >= children.size()) return 0;
  *ref = children[currentChild];
  return 1;
}

uint16_t ChunkEntry::setChildNumber(ChunkNumber newNumber) {
  if (currentChild == kNoChild || currentChild >= children.size()) return kNoChild;
  children[currentChild].number = newNumber;
  return currentChild;
}

uint32_t ChunkEntry::countRefsTo(ChunkType childType, ChunkNumber childNumber) const {
  // childId is not compared, so references differing only in it each count.
  return static_cast<uint32_t>(std::count_if(
      children.begin(), children.end(),
      [&](const ChildRef& c) { return c.type == childType && c.number == childNumber; }));
}

}  // namespace splicewell
