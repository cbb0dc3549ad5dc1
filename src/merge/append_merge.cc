#include "merge/append_merge.h"

#include "chunky/key_map.h"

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
  target.reserveChunks(size_t{firstCopy} + sourceCount);

  // The renumber map, by (type, old number): the new number of the last
  // chunk in map order with that key. A reference that matches several
  // entries is renumbered by each in turn, every step moving one owner count
  // on to the next number, which ends exactly as renumbering it once to the
  // last number does.
  KeyMap newNumbers;
  newNumbers.reserve(sourceCount);
  std::vector<RenumberEntry> map;
  if (renumbered != nullptr) map.reserve(sourceCount);
  for (uint32_t i = 0; i < sourceCount; ++i) {
    source.selectChunk(i);
    ChunkInfo info;
    source.describeChunk(&info);
    const ChunkNumber number = chooseNumber(target, source, info.type);
    *newNumbers.insert(chunkKey(info.type, info.number), number).first = number;
    if (renumbered != nullptr) map.push_back({info.type, info.number, number});
    // The copy's data stays in the source's file until the target is saved.
    target.addCopyOf(source, info.type, number);
  }

  const uint32_t lastCopy = target.chunkCount();
  for (uint32_t i = firstCopy; i < lastCopy; ++i) {
    target.selectChunk(i);
    const uint16_t children = target.childCount();
    for (uint16_t j = 0; j < children; ++j) {
      target.selectChild(j);
      ChildRef ref;
      target.readChild(&ref);
      if (const uint32_t* number = newNumbers.find(chunkKey(ref.type, ref.number))) {
        target.changeChildNumber(*number);
      }
    }
  }
  if (renumbered != nullptr) *renumbered = std::move(map);
  return kMerged;
}

}  // namespace splicewell
