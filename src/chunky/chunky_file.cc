#include "chunky/chunky_file.h"

#include <utility>

namespace splicewell {

ChunkyFile::ChunkyFile(FileSystem& fileSystem) : fileSystem_(fileSystem) {}

ChunkyFile::~ChunkyFile() {
  closeIfOpen();
  // A file left open by a failed open is still ours to release.
  if (file_) file_->close();
}

uint32_t ChunkyFile::chunkCount() const {
  return isOpen_ ? static_cast<uint32_t>(chunks_.size()) : 0;
}

int32_t ChunkyFile::findChunk(ChunkType type, ChunkNumber number) const {
  if (!isOpen_) return -1;
  auto it = firstOfKey_.find(chunkKey(type, number));
  return it == firstOfKey_.end() ? -1 : it->second;
}

bool ChunkyFile::selectChunk(uint32_t index) {
  if (!isOpen_ || index >= chunks_.size()) return false;
  cursor_ = static_cast<int32_t>(index);
  return true;
}

const ChunkEntry* ChunkyFile::current() const {
  if (!isOpen_ || cursor_ < 0 || static_cast<size_t>(cursor_) >= chunks_.size()) return nullptr;
  return &chunks_[static_cast<size_t>(cursor_)];
}

ChunkEntry* ChunkyFile::current() {
  return const_cast<ChunkEntry*>(std::as_const(*this).current());
}

int ChunkyFile::describeChunk(ChunkInfo* info) const {
  const ChunkEntry* entry = current();
  if (entry == nullptr) return 0;
  info->type = entry->type;
  info->number = entry->number;
  info->compressedMarker = entry->compressedMarker;
  info->dataSize = entry->dataSize();
  info->childCount = entry->childCount();
  return 1;
}

uint16_t ChunkyFile::childCount() const {
  const ChunkEntry* entry = current();
  return entry == nullptr ? 0 : entry->childCount();
}

int ChunkyFile::selectChild(uint16_t index) {
  ChunkEntry* entry = current();
  return entry == nullptr ? 0 : entry->selectChild(index);
}

int ChunkyFile::readChild(ChildRef* ref) const {
  const ChunkEntry* entry = current();
  return entry == nullptr ? 0 : entry->readChild(ref);
}

uint32_t ChunkyFile::dataSize() const {
  const ChunkEntry* entry = current();
  return entry == nullptr ? 0 : entry->dataSize();
}

int ChunkyFile::readData(uint8_t* buffer) const {
  const ChunkEntry* entry = current();
  return entry == nullptr ? 0 : entry->readData(buffer);
}

NameKind ChunkyFile::nameKind() const {
  const ChunkEntry* entry = current();
  return entry == nullptr ? kNameNone : entry->nameKind;
}

std::u16string ChunkyFile::chunkName() const {
  const ChunkEntry* entry = current();
  return entry == nullptr ? std::u16string() : entry->name;
}

std::vector<ChildRef> ChunkyFile::childList() const {
  const ChunkEntry* entry = current();
  return entry == nullptr ? std::vector<ChildRef>() : entry->children;
}

uint16_t ChunkyFile::changeChildNumber(ChunkNumber newNumber) {
  ChunkEntry* entry = current();
  ChildRef child;
  if (entry == nullptr || !entry->readChild(&child)) return kNoChild;
  const uint64_t oldKey = chunkKey(child.type, child.number);
  const uint64_t newKey = chunkKey(child.type, newNumber);
  // Owner counts are 16-bit and wrap, like the counts in the file.
  if (int32_t owner = findChunk(child.type, child.number); owner >= 0) {
    --chunks_[static_cast<size_t>(owner)].ownerCount;
  }
  if (int32_t owner = findChunk(child.type, newNumber); owner >= 0) {
    ++chunks_[static_cast<size_t>(owner)].ownerCount;
  }
  if (auto it = referencesTo_.find(oldKey); it != referencesTo_.end() && --it->second == 0) {
    referencesTo_.erase(it);
  }
  ++referencesTo_[newKey];
  return entry->setChildNumber(newNumber);
}

uint16_t ChunkyFile::countReferences(ChunkType type, ChunkNumber number) const {
  if (!isOpen_) return 0;
  auto it = referencesTo_.find(chunkKey(type, number));
  return it == referencesTo_.end() ? 0 : static_cast<uint16_t>(it->second);
}

int ChunkyFile::addChunk(ChunkType type, ChunkNumber number, const std::u16string& name, bool wide,
                         const uint8_t* data, uint32_t size,
                         const std::vector<ChildRef>& children) {
  if (!isOpen_ || findChunk(type, number) >= 0) return 0;
  ChunkEntry entry(file_.get());
  entry.type = type;
  entry.number = number;
  entry.ownerCount = countReferences(type, number);
  entry.setName(name, wide);
  if (size > 0) {
    entry.setMemoryData(data, size);
  } else {
    entry.clearData();
  }
  for (const ChildRef& ref : children) entry.addChild(ref);
  appendEntry(std::move(entry));
  // The new chunk's references now count as owners of what they name, the
  // new chunk itself included.
  for (const ChildRef& ref : chunks_.back().children) {
    if (int32_t owner = findChunk(ref.type, ref.number); owner >= 0) {
      ++chunks_[static_cast<size_t>(owner)].ownerCount;
    }
  }
  typeNumbers_.noteNumber(type, number);
  cursor_ = static_cast<int32_t>(chunks_.size() - 1);
  return 1;
}

void ChunkyFile::countChildren(const ChunkEntry& entry) {
  for (const ChildRef& ref : entry.children) ++referencesTo_[chunkKey(ref.type, ref.number)];
}

void ChunkyFile::appendEntry(ChunkEntry entry) {
  firstOfKey_.try_emplace(chunkKey(entry.type, entry.number), static_cast<int32_t>(chunks_.size()));
  countChildren(entry);
  chunks_.push_back(std::move(entry));
}

void ChunkyFile::rebuildKeyIndex() {
  firstOfKey_.clear();
  for (size_t i = 0; i < chunks_.size(); ++i) {
    firstOfKey_.try_emplace(chunkKey(chunks_[i].type, chunks_[i].number), static_cast<int32_t>(i));
  }
}

int ChunkyFile::close() {
  chunks_.clear();
  chunks_.shrink_to_fit();
  firstOfKey_.clear();
  referencesTo_.clear();
  if (file_) {
    file_->close();
    file_.reset();
  }
  path_.clear();
  isOpen_ = false;
  cursor_ = -1;
  return 1;
}

int ChunkyFile::closeIfOpen() {
  if (!isOpen_) return 0;
  return close();
}

}  // namespace splicewell
