#include "chunky/chunky_file.h"

#include <atomic>
#include <new>
#include <utility>

#include "platform/memory.h"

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
  indexFirsts();
  const KeyFacts* facts = keys_.find(chunkKey(type, number));
  return facts == nullptr ? -1 : facts->first;
}

bool ChunkyFile::selectChunk(uint32_t index) {
  if (!isOpen_ || index >= chunks_.size()) return false;
  cursor_ = static_cast<int32_t>(index);
  return true;
}

const ChunkEntry* ChunkyFile::current() const {
  settleOrder();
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
  return entry == nullptr ? std::u16string() : std::u16string(entry->name);
}

std::vector<ChildRef> ChunkyFile::childList() const {
  const ChunkEntry* entry = current();
  return entry == nullptr ? std::vector<ChildRef>() : entry->children.toVector();
}

uint16_t ChunkyFile::changeChildNumber(ChunkNumber newNumber) {
  ChunkEntry* entry = current();
  ChildRef child;
  if (entry == nullptr || !entry->readChild(&child)) return kNoChild;
  indexFirsts();
  indexReferences();
  // Owner counts are 16-bit and wrap, like the counts in the file.
  if (KeyFacts* old = keys_.find(chunkKey(child.type, child.number)); old != nullptr) {
    if (old->first >= 0) --chunks_[static_cast<size_t>(old->first)].ownerCount;
    --old->references;
  }
  KeyFacts& renamed = *keys_.insert(chunkKey(child.type, newNumber)).first;
  if (renamed.first >= 0) ++chunks_[static_cast<size_t>(renamed.first)].ownerCount;
  ++renamed.references;
  return entry->setChildNumber(newNumber);
}

uint16_t ChunkyFile::countReferences(ChunkType type, ChunkNumber number) const {
  if (!isOpen_) return 0;
  indexReferences();
  const KeyFacts* facts = keys_.find(chunkKey(type, number));
  return facts == nullptr ? 0 : static_cast<uint16_t>(facts->references);
}

ChunkyFile::KeyFacts* ChunkyFile::claimKey(ChunkType type, ChunkNumber number) {
  if (!isOpen_) return nullptr;
  indexFirsts();
  indexReferences();
  KeyFacts* facts = keys_.insert(chunkKey(type, number)).first;
  return facts->first >= 0 ? nullptr : facts;
}

ChunkEntry ChunkyFile::newEntry(ChunkType type, ChunkNumber number) {
  ChunkEntry entry(arena_, file_.get());
  entry.type = type;
  entry.number = number;
  return entry;
}

int ChunkyFile::addChunk(ChunkType type, ChunkNumber number, const std::u16string& name, bool wide,
                         const uint8_t* data, uint32_t size,
                         const std::vector<ChildRef>& children) {
  KeyFacts* facts = claimKey(type, number);
  if (facts == nullptr) return 0;
  ChunkEntry entry = newEntry(type, number);
  entry.setName(name, wide);
  if (size > 0) {
    entry.setMemoryData(data, size);
  } else {
    entry.clearData();
  }
  entry.reserveChildren(children.size());
  for (const ChildRef& ref : children) entry.addChild(ref);
  return commitEntry(std::move(entry), facts);
}

int ChunkyFile::addCopyOf(const ChunkyFile& source, ChunkType type, ChunkNumber number) {
  const ChunkEntry* original = source.current();
  if (original == nullptr) return 0;
  KeyFacts* facts = claimKey(type, number);
  if (facts == nullptr) return 0;
  ChunkEntry entry = newEntry(type, number);
  entry.reserveChildren(original->children.size());
  // The original's kind holds for the same units.
  std::copy(original->name.begin(), original->name.end(),
            entry.setNameInPlace(original->name.size(), original->nameKind));
  const uint32_t size = original->dataSize();
  if (size == 0) {
    entry.clearData();
  } else if (original->dataOnFile) {
    // The same bytes, so the same markers.
    entry.sourceFile = original->sourceFile;
    entry.filePosition = original->filePosition;
    entry.fileSize = size;
    entry.dataOnFile = true;
    entry.compressedMarker = original->compressedMarker;
    entry.pothMarker = original->pothMarker;
  } else {
    entry.setMemoryData(original->memoryData.get(), size);
  }
  return commitEntry(std::move(entry), facts);
}

int ChunkyFile::addChildren(uint32_t index, const std::vector<ChildRef>& children) {
  if (!isOpen_ || index >= chunks_.size()) return 0;
  settleOrder();
  ChunkEntry& entry = chunks_[index];
  entry.reserveChildren(entry.children.size() + children.size());
  indexFirsts();
  // The index places and then the owners of the references lie anywhere in
  // memory: ask for all of them before using any, so that the waits overlap.
  for (const ChildRef& ref : children) keys_.prefetch(chunkKey(ref.type, ref.number));
  std::vector<int32_t>& owners = ownerScratch_;
  owners.clear();
  for (const ChildRef& ref : children) {
    if (entry.addChild(ref) == kNoChild) continue;
    // Each reference kept names one more owner, as addChunk counts them.
    const uint64_t key = chunkKey(ref.type, ref.number);
    KeyFacts* facts = referencesIndexed_ ? keys_.insert(key).first : keys_.find(key);
    if (referencesIndexed_) ++facts->references;
    if (facts != nullptr && facts->first >= 0) {
      owners.push_back(facts->first);
      __builtin_prefetch(&chunks_[static_cast<size_t>(facts->first)]);
    }
  }
  for (int32_t owner : owners) ++chunks_[static_cast<size_t>(owner)].ownerCount;
  return 1;
}

void ChunkyFile::beginNamedChildren() {
  if (!isOpen_) return;
  settleOrder();
  indexFirsts();
  referencesIndexed_ = false;
}

int ChunkyFile::addNamedChildren(uint32_t index, std::span<const ChildRef> children,
                                 std::span<const int32_t> named, std::vector<int32_t>& owners) {
  if (!isOpen_ || index >= chunks_.size() || named.size() != children.size()) return 0;
  ChunkEntry& entry = chunks_[index];
  if (entry.children.capacity() - entry.children.size() < children.size()) {
    const std::lock_guard lock(arenaLock_);
    entry.reserveChildren(entry.children.size() + children.size());
  }
  for (size_t k = 0; k < children.size(); ++k) {
    if (named[k] < 0) keys_.prefetch(chunkKey(children[k].type, children[k].number));
  }
  owners.clear();
  for (size_t k = 0; k < children.size(); ++k) {
    const ChildRef& ref = children[k];
    // The list has room: adding touches this chunk alone.
    if (entry.addChild(ref) == kNoChild) continue;
    int32_t owner = named[k];
    if (owner < 0) {
      // Only looked up: the index does not change while threads add.
      if (const KeyFacts* facts = keys_.find(chunkKey(ref.type, ref.number))) owner = facts->first;
    }
    if (owner >= 0) {
      owners.push_back(owner);
      __builtin_prefetch(&chunks_[static_cast<size_t>(owner)]);
    }
  }
  // Another thread may be counting owners of the same chunks.
  for (int32_t owner : owners) {
    std::atomic_ref(chunks_[static_cast<size_t>(owner)].ownerCount)
        .fetch_add(1, std::memory_order_relaxed);
  }
  return 1;
}

void ChunkyFile::prefetchReferences(std::span<const ChildRef> refs, bool owners,
                                    std::span<const int32_t> named) const {
  for (size_t k = 0; k < refs.size(); ++k) {
    const int32_t known = named.empty() ? -1 : named[k];
    const uint64_t key = chunkKey(refs[k].type, refs[k].number);
    if (!owners) {
      if (known < 0) keys_.prefetch(key);
    } else if (known >= 0 && static_cast<size_t>(known) < chunks_.size()) {
      __builtin_prefetch(&chunks_[static_cast<size_t>(known)]);
    } else if (const KeyFacts* facts = firstsIndexed_ ? keys_.find(key) : nullptr;
               facts != nullptr && facts->first >= 0) {
      __builtin_prefetch(&chunks_[static_cast<size_t>(facts->first)]);
    }
  }
}

void ChunkyFile::reserveStore(size_t count) {
  if (count <= chunks_.capacity()) return;
  std::vector<ChunkEntry> store;
  store.reserve(count);
  // The store is visited at random by the index and the merge.
  adviseLargePages(store.data(), count * sizeof(ChunkEntry));
  for (ChunkEntry& entry : chunks_) store.push_back(std::move(entry));
  chunks_ = std::move(store);
}

void ChunkyFile::reserveChunks(size_t count) {
  reserveStore(count);
  // Room first, so that the index is built once at its final size.
  keys_.reserve(count);
  indexFirsts();
  indexReferences();
}

void ChunkyFile::reserveListBytes(size_t bytes) {
  try {
    arena_.reserve(bytes);
  } catch (const std::bad_alloc&) {
    // The lists take their room piece by piece instead.
  }
}

int ChunkyFile::commitEntry(ChunkEntry entry, KeyFacts* facts) {
  // The new chunk's owners are the references that already name its key.
  entry.ownerCount = static_cast<uint16_t>(facts->references);
  facts->first = static_cast<int32_t>(chunks_.size());
  typeNumbers_.noteNumber(entry.type, entry.number);
  chunks_.push_back(std::move(entry));
  // Its own references now count as owners of what they name, the new chunk
  // itself included. (Inserting may move the index: `facts` is done with.)
  for (const ChildRef& ref : chunks_.back().children) {
    KeyFacts& named = *keys_.insert(chunkKey(ref.type, ref.number)).first;
    ++named.references;
    if (named.first >= 0) ++chunks_[static_cast<size_t>(named.first)].ownerCount;
  }
  cursor_ = static_cast<int32_t>(chunks_.size() - 1);
  return 1;
}

void ChunkyFile::countChildren(const ChunkEntry& entry) const {
  for (const ChildRef& ref : entry.children) {
    ++keys_.insert(chunkKey(ref.type, ref.number)).first->references;
  }
}

void ChunkyFile::appendEntry(ChunkEntry entry) {
  settleOrder();
  entry.moveTo(arena_);
  if (firstsIndexed_) {
    KeyFacts& facts = *keys_.insert(chunkKey(entry.type, entry.number)).first;
    if (facts.first < 0) facts.first = static_cast<int32_t>(chunks_.size());
  }
  if (referencesIndexed_) countChildren(entry);
  chunks_.push_back(std::move(entry));
}

// Building the index visits places all over it; each loop asks for the
// place a few entries ahead, so that the waits for memory overlap.
constexpr size_t kLookAhead = 8;

void ChunkyFile::indexFirsts() const {
  if (firstsIndexed_) return;
  settleOrder();
  keys_.reserve(chunks_.size());
  auto keyOf = [this](size_t i) { return chunkKey(chunks_[i].type, chunks_[i].number); };
  for (size_t i = 0; i < chunks_.size(); ++i) {
    if (i + kLookAhead < chunks_.size()) keys_.prefetch(keyOf(i + kLookAhead));
    KeyFacts& facts = *keys_.insert(keyOf(i)).first;
    if (facts.first < 0) facts.first = static_cast<int32_t>(i);
  }
  firstsIndexed_ = true;
}

void ChunkyFile::indexReferences() const {
  if (referencesIndexed_) return;
  // Counts kept from before they were given up start again from zero.
  keys_.forEachValue([](KeyFacts& facts) { facts.references = 0; });
  // Most references name chunks of the document.
  keys_.reserve(chunks_.size());
  for (size_t i = 0; i < chunks_.size(); ++i) {
    if (i + kLookAhead < chunks_.size()) {
      for (const ChildRef& ref : chunks_[i + kLookAhead].children) {
        keys_.prefetch(chunkKey(ref.type, ref.number));
      }
    }
    countChildren(chunks_[i]);
  }
  referencesIndexed_ = true;
}

void ChunkyFile::dropIndexes() {
  keys_.clear();
  firstsIndexed_ = referencesIndexed_ = false;
}

void ChunkyFile::orderAfterSave(std::vector<uint32_t> order) {
  pendingOrder_ = std::move(order);
  // Positions are about to change; the counts of references are not.
  if (firstsIndexed_) {
    keys_.forEachValue([](KeyFacts& facts) { facts.first = -1; });
    firstsIndexed_ = false;
  }
}

void ChunkyFile::settleOrder() const {
  if (pendingOrder_.empty()) return;
  reorderChunks(std::move(pendingOrder_));
  pendingOrder_.clear();
}

void ChunkyFile::reorderChunks(std::vector<uint32_t> order) const {
  // Follow each cycle of the permutation, moving every entry once; a slot
  // whose order names itself is done.
  // The entries of a cycle lie anywhere in the store: a second walker runs a
  // few steps ahead along the cycle and asks for each entry early.
  constexpr int kAhead = 4;
  for (size_t start = 0; start < order.size(); ++start) {
    if (order[start] == start) continue;
    ChunkEntry held = std::move(chunks_[start]);
    size_t ahead = start;
    for (int step = 0; step < kAhead && order[ahead] != start; ++step) {
      ahead = order[ahead];
      prefetchEntry(chunks_[ahead]);
    }
    size_t slot = start;
    while (order[slot] != start) {
      const size_t from = order[slot];
      if (order[ahead] != start) {
        ahead = order[ahead];
        prefetchEntry(chunks_[ahead]);
      }
      chunks_[slot] = std::move(chunks_[from]);
      order[slot] = static_cast<uint32_t>(slot);
      slot = from;
    }
    chunks_[slot] = std::move(held);
    order[slot] = static_cast<uint32_t>(slot);
  }
}

int ChunkyFile::close() {
  chunks_.clear();
  chunks_.shrink_to_fit();
  std::vector<uint32_t>().swap(pendingOrder_);
  arena_.release();
  dropIndexes();
  if (file_) {
    file_->close();
    file_.reset();
  }
  path_.clear();
  isOpen_ = false;
  cursor_ = -1;
  return 1;
}

std::unique_ptr<FileStream> ChunkyFile::closeKeepingFile() {
  if (!isOpen_) return nullptr;
  std::unique_ptr<FileStream> file = std::move(file_);
  close();
  return file;
}

int ChunkyFile::closeIfOpen() {
  if (!isOpen_) return 0;
  return close();
}

}  // namespace splicewell
