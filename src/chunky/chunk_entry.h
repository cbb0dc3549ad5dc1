// One chunk in memory: its key, owner count, name, child references and the
// place of its data, which lies either in an owned buffer or in a file the
// entry borrows.
#ifndef SPLICEWELL_CHUNKY_CHUNK_ENTRY_H_
#define SPLICEWELL_CHUNKY_CHUNK_ENTRY_H_

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "chunky/chunk_arena.h"
#include "chunky/chunky_format.h"
#include "platform/file_system.h"
#include "platform/memory.h"

namespace splicewell {

constexpr uint16_t kNoChild = 0xFFFF;

// A chunk's child references, in (childId signed, type unsigned) order: a
// view of storage in its entry's arena, which the entry grows as references
// are added.
class ChildList {
 public:
  using value_type = ChildRef;
  using iterator = ChildRef*;
  using const_iterator = const ChildRef*;

  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  ChildRef* begin() { return data_; }
  ChildRef* end() { return data_ + size_; }
  const ChildRef* begin() const { return data_; }
  const ChildRef* end() const { return data_ + size_; }
  ChildRef& operator[](size_t i) { return data_[i]; }
  const ChildRef& operator[](size_t i) const { return data_[i]; }
  std::span<const ChildRef> view() const { return {data_, size_}; }
  std::vector<ChildRef> toVector() const { return {begin(), end()}; }

  friend bool operator==(const ChildList& a, std::span<const ChildRef> b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  friend bool operator==(const ChildList& a, const ChildList& b) { return a == b.view(); }

 private:
  friend class ChunkEntry;
  ChildRef* data_ = nullptr;
  uint32_t size_ = 0;
  uint32_t capacity_ = 0;
};

class ChunkEntry {
 public:
  // The name and the child list are kept in `arena`, which must outlive the
  // entry's use of them: a document's entries use the document's arena.
  explicit ChunkEntry(ChunkArena& arena, FileStream* source = nullptr)
      : sourceFile(source), arena_(&arena) {}

  // Entries move within the store; their data is never duplicated.
  ChunkEntry(ChunkEntry&&) noexcept = default;
  ChunkEntry& operator=(ChunkEntry&&) noexcept = default;
  ChunkEntry(const ChunkEntry&) = delete;
  ChunkEntry& operator=(const ChunkEntry&) = delete;

  // Sets the name; its kind is none for an empty name, wide when asked for
  // or when any unit is above 0xFF, narrow otherwise. Returns 1.
  int setName(std::u16string_view newName, bool wide);
  // As setName with `length` units that the caller writes into the returned
  // place before anyone reads the name, and the kind given: for the reader,
  // which decodes a name straight from its record.
  char16_t* setNameInPlace(size_t length, NameKind kind);

  // Replaces the data with an owned copy of `size` bytes. Returns 1.
  int setMemoryData(const uint8_t* buffer, uint32_t size);

  // From now on the data is `size` bytes at `position` of `sourceFile`. The
  // markers are derived from the leading bytes there; the file's position is
  // restored afterwards. Returns false when those bytes could not be read
  // (the markers are then left false).
  bool attachFileData(uint32_t position, uint32_t size);

  // As attachFileData, with the leading bytes already at hand (at least
  // min(size, kMarkerProbeSize) of them), so the file is not read back.
  void attachFileData(uint32_t position, uint32_t size, const uint8_t* leadingBytes);

  // The same data now lies at `position` of `file` (a save wrote it there):
  // the entry reads it from there, keeps its size and markers, and releases
  // any in-memory copy.
  void moveFileData(FileStream* file, uint32_t position);

  void clearData();

  uint32_t dataSize() const { return dataOnFile ? fileSize : memorySize; }

  // Copies the whole data into `buffer` (at least dataSize() bytes). Returns
  // 1, or 0 when data on file has no source file or cannot be read whole.
  int readData(uint8_t* buffer) const;

  // Inserts in (childId signed, type unsigned) order and makes it current.
  // Returns its index, or kNoChild when a reference with the same childId and
  // type is present (then there is no current child).
  uint16_t addChild(const ChildRef& ref);
  // Makes room for `count` references in all, so that adding them does not
  // move the list again and again.
  void reserveChildren(size_t count);
  uint16_t childCount() const { return static_cast<uint16_t>(children.size()); }
  int selectChild(uint16_t index);
  int readChild(ChildRef* ref) const;
  // Renumbers the current child in place; returns its index or kNoChild.
  uint16_t setChildNumber(ChunkNumber newNumber);
  uint32_t countRefsTo(ChunkType childType, ChunkNumber childNumber) const;

  // Keeps the name and the child list in `arena` from now on, copying them
  // there if they lie elsewhere.
  void moveTo(ChunkArena& arena);

  // The fields are laid out so that none needs padding: a store holds
  // hundreds of thousands of entries.
  ChunkType type = 0;
  ChunkNumber number = 0;
  uint8_t fileFlags = 0;
  bool dataOnFile = false;
  uint16_t ownerCount = 0;
  uint32_t saveIndex = 0;
  uint32_t writePosition = 0;
  uint32_t recordOffset = 0;
  uint32_t recordSize = 0;
  NameKind nameKind = kNameNone;
  std::u16string_view name;  // in the arena; set through setName
  uint32_t memorySize = 0;
  uint32_t filePosition = 0;
  uint32_t fileSize = 0;
  uint16_t currentChild = kNoChild;
  bool compressedMarker = false;
  bool pothMarker = false;
  std::unique_ptr<uint8_t[]> memoryData;
  FileStream* sourceFile = nullptr;
  ChildList children;  // changed through addChild and setChildNumber

 private:
  ChunkArena* arena_;
};

// Asks the processor for a whole entry ahead of its use: entries visited out
// of store order lie anywhere in memory, and an entry spans several cache
// lines.
inline void prefetchEntry(const ChunkEntry& entry) {
  const char* bytes = reinterpret_cast<const char*>(&entry);
  for (size_t offset = 0; offset < sizeof(ChunkEntry); offset += 64)
    __builtin_prefetch(bytes + offset);
  __builtin_prefetch(bytes + sizeof(ChunkEntry) - 1);
}

// Key order: type, then number, both unsigned.
inline uint64_t chunkKey(ChunkType type, ChunkNumber number) {
  return (static_cast<uint64_t>(type) << 32) | number;
}

// Sorts `items` by `keyOf(item)` (unsigned, at most 64 bits), equal keys
// keeping their order: a radix sort, a few passes over the items, fewer
// still when the keys share leading bytes, which chunk keys of a few types
// and positions in one file do.
template <typename T, typename KeyOf>
void radixSort(std::vector<T>& items, KeyOf keyOf) {
  if (items.size() < 2) return;
  uint64_t differing = 0;
  const uint64_t firstKey = static_cast<uint64_t>(keyOf(items[0]));
  for (const T& item : items) differing |= static_cast<uint64_t>(keyOf(item)) ^ firstKey;
  if (differing == 0) return;
  // Least significant byte first; each pass is stable. A byte that no two
  // keys differ in needs no pass.
  std::vector<T> spare;
  reserveLarge(spare, items.size());
  spare.resize(items.size());
  for (int shift = 0; shift < 64; shift += 8) {
    if (((differing >> shift) & 0xFF) == 0) continue;
    size_t start[257] = {};
    for (const T& item : items) ++start[((static_cast<uint64_t>(keyOf(item)) >> shift) & 0xFF) + 1];
    for (size_t b = 1; b <= 256; ++b) start[b] += start[b - 1];
    for (const T& item : items) {
      spare[start[(static_cast<uint64_t>(keyOf(item)) >> shift) & 0xFF]++] = item;
    }
    items.swap(spare);
  }
}

// An index with the key it is to be ordered by.
struct KeyedIndex {
  uint64_t key;
  uint32_t index;
};

// The indices of `keyed` ordered by key, equal keys keeping their order.
// `keyed` is used up.
inline std::vector<uint32_t> sortedIndices(std::vector<KeyedIndex> keyed) {
  radixSort(keyed, [](const KeyedIndex& k) { return k.key; });
  std::vector<uint32_t> order;
  reserveLarge(order, keyed.size());
  for (const KeyedIndex& k : keyed) order.push_back(k.index);
  return order;
}

// The indices of `keys` ordered by key, equal keys in index order. `keys`
// is used up. Where a key and its index fit in 64 bits together, as chunk
// keys of a few types and positions in a file do, the index rides in the low
// bits of its key and the sort moves 8 bytes an item instead of 16.
inline std::vector<uint32_t> orderOfKeys(std::vector<uint64_t> keys) {
  const size_t count = keys.size();
  uint64_t all = 0;
  for (uint64_t key : keys) all |= key;
  const auto indexBits = static_cast<unsigned>(std::bit_width(count));
  if (static_cast<unsigned>(std::bit_width(all)) + indexBits > 64) {
    std::vector<KeyedIndex> keyed;
    reserveLarge(keyed, count);
    for (size_t i = 0; i < count; ++i) keyed.push_back({keys[i], static_cast<uint32_t>(i)});
    std::vector<uint64_t>().swap(keys);
    return sortedIndices(std::move(keyed));
  }
  // Items start in index order and each pass is stable, so only the key's
  // bytes need passes.
  for (size_t i = 0; i < count; ++i) keys[i] = keys[i] << indexBits | i;
  radixSort(keys, [indexBits](uint64_t item) { return item >> indexBits; });
  const uint64_t indexMask = (uint64_t{1} << indexBits) - 1;
  std::vector<uint32_t> order;
  reserveLarge(order, count);
  for (uint64_t item : keys) order.push_back(static_cast<uint32_t>(item & indexMask));
  return order;
}

// The indices 0 to count - 1 ordered by `keyOf(index)` (unsigned), equal
// keys in index order. The keys are sorted beside their indices, so the sort
// never reaches into the entries at random.
template <typename KeyOf>
std::vector<uint32_t> sortedOrder(size_t count, KeyOf keyOf) {
  std::vector<uint64_t> keys;
  reserveLarge(keys, count);
  for (size_t i = 0; i < count; ++i) {
    keys.push_back(static_cast<uint64_t>(keyOf(static_cast<uint32_t>(i))));
  }
  return orderOfKeys(std::move(keys));
}

}  // namespace splicewell

#endif  // SPLICEWELL_CHUNKY_CHUNK_ENTRY_H_
