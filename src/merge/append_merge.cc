#include "merge/append_merge.h"

#include <unordered_map>

namespace splicewell {
namespace {

// The number a copy of a chunk of type `type` gets in `target`.
ChunkNumber chooseNumber(const ChunkyFile& target, const ChunkyFile& source, ChunkType type) {
  const int32_t highest = target.typeNumbers().highestNumber(type);
  ChunkNumber number = highest != -1
                           ? static_cast<ChunkNumber>(highest) + 1
                           : static_cast<ChunkNumber>(source.typeNumbers().lowestNumber(type));
  // At the top of the 32-bit range the rule above can name a number the
  // target holds (a highest number of 0xFFFFFFFF reads as no chunk of the
  // type). Take the next free one instead of losing the chunk; the target
  // holds fewer than 2^32 chunks, so one is found.
  while (target.findChunk(type, number) >= 0) ++number;
  return number;
}

}  // namespace

MergeStatus appendDocument(ChunkyFile& target, ChunkyFile& source,
                           std::vector<RenumberEntry>* renumbered) {
  const uint32_t sourceCount = source.chunkCount();
  const uint32_t firstCopy = target.chunkCount();

  // The map, indexed by (type, old number); each key lists its new numbers
  // in map order.
  std::vector<RenumberEntry> map;
  map.reserve(sourceCount);
  std::vector<uint8_t> buffer;
  for (uint32_t i = 0; i < sourceCount; ++i) {
    source.selectChunk(i);
    ChunkInfo info;
    source.describeChunk(&info);
    const ChunkNumber number = chooseNumber(target, source, info.type);
    map.push_back({info.type, info.number, number});

    const uint32_t size = source.dataSize();
    if (buffer.size() < size) buffer.resize(size);
    if (size > 0 && source.readData(buffer.data()) != 1) return kMergeSourceUnreadable;
    target.addChunk(info.type, number, source.chunkName(), source.nameKind() == kNameWide,
                    buffer.data(), size, source.childList());
  }
  buffer.clear();
  buffer.shrink_to_fit();

  std::unordered_map<uint64_t, std::vector<ChunkNumber>> newNumbers;
  newNumbers.reserve(map.size());
  for (const RenumberEntry& e : map)
    newNumbers[chunkKey(e.type, e.oldNumber)].push_back(e.newNumber);

  const uint32_t lastCopy = target.chunkCount();
  for (uint32_t i = firstCopy; i < lastCopy; ++i) {
    target.selectChunk(i);
    const uint16_t children = target.childCount();
    for (uint16_t j = 0; j < children; ++j) {
      target.selectChild(j);
      ChildRef ref;
      target.readChild(&ref);
      auto it = newNumbers.find(chunkKey(ref.type, ref.number));
      if (it == newNumbers.end()) continue;
      for (ChunkNumber number : it->second) target.changeChildNumber(number);
    }
  }
  if (renumbered != nullptr) *renumbered = std::move(map);
  return kMerged;
}

}  // namespace splicewell
