#include "merge/append_merge.h"

#include <algorithm>
#include <array>
#include <future>
#include <system_error>

#include "chunky/key_map.h"

namespace splicewell {
namespace {

// What the renumber map holds for a key: the new number of the last chunk
// with that key, and the copy that got it (-1 if none was added).
struct Renumbered {
  ChunkNumber number = 0;
  int32_t copy = -1;
};

// Fewer copies than this get their references on one thread.
constexpr uint32_t kTwoThreadMinimum = 20000;

// How many chunks ahead the merge asks for the places it will need.
constexpr uint32_t kLookAhead = 16;

// The number the rule gives a copy of a chunk of type `type`, before looking
// for a collision.
ChunkNumber ruleNumber(const TypeNumberTable& target, const TypeNumberTable& source,
                       ChunkType type) {
  const int32_t highest = target.highestNumber(type);
  return highest != -1 ? static_cast<ChunkNumber>(highest) + 1
                       : static_cast<ChunkNumber>(source.lowestNumber(type));
}

// The number a copy of a chunk of type `type` gets in `target`.
ChunkNumber chooseNumber(const ChunkyFile& target, const ChunkyFile& source, ChunkType type) {
  ChunkNumber number = ruleNumber(target.typeNumbers(), source.typeNumbers(), type);
  // At the top of the 32-bit range the rule can name a number the target
  // holds (a highest number of 0xFFFFFFFF reads as no chunk of the type).
  // Take the next free one instead of losing the chunk; the target holds
  // fewer than 2^32 chunks, so one is found.
  while (target.findChunk(type, number) >= 0) ++number;
  return number;
}

}  // namespace

int appendDocument(ChunkyFile& target, ChunkyFile& source, std::vector<RenumberEntry>* renumbered) {
  const uint32_t sourceCount = source.chunkCount();
  const uint32_t firstCopy = target.chunkCount();
  target.reserveChunks(size_t{firstCopy} + sourceCount);
  // The copies' names and child lists take what the originals' take.
  target.reserveListBytes(source.listBytes());
  // The copies fill room the target has made but not yet touched. Having
  // the system back it with memory is work of its own (for large pages,
  // mostly clearing them): another thread does it ahead of the copies.
  const std::array<MemoryRoom, 2> room = target.unusedRoom();
  const std::future<void> prefaulted = prefaultInBackground({room.begin(), room.end()});

  // First pass: a copy of every chunk, without its references yet, and the
  // renumber map by (type, old number). The map keeps the new number of the
  // last chunk in map order with that key: a reference that matches several
  // entries is renumbered by each in turn, which ends on the last number.
  KeyMap<Renumbered> newNumbers;
  newNumbers.reserve(sourceCount);
  std::vector<RenumberEntry> map;
  if (renumbered != nullptr) map.reserve(sourceCount);
  std::vector<bool> copied(sourceCount);
  std::vector<uint32_t> copyOf(sourceCount);  // the copy's index in the target
  const std::vector<ChunkEntry>& originals = source.chunks();
  // The places in the map and in the target's index that a copy a few steps
  // on will need are asked for early. Its number is worked out on a copy of
  // the target's table kept that far ahead; where the top of the range makes
  // chooseNumber look further, the guess is wrong and the early ask merely
  // wasted.
  TypeNumberTable tableAhead = target.typeNumbers();
  auto askAhead = [&](uint32_t i) {
    const ChunkEntry& ahead = originals[i];
    const ChunkNumber guess = ruleNumber(tableAhead, source.typeNumbers(), ahead.type);
    tableAhead.noteNumber(ahead.type, guess);
    target.prefetchKey(ahead.type, guess);
    newNumbers.prefetch(chunkKey(ahead.type, ahead.number));
  };
  for (uint32_t i = 0; i < std::min(kLookAhead, sourceCount); ++i) askAhead(i);
  for (uint32_t i = 0; i < sourceCount; ++i) {
    if (i + kLookAhead < sourceCount) askAhead(i + kLookAhead);
    source.selectChunk(i);
    ChunkInfo info;
    source.describeChunk(&info);
    const ChunkNumber number = chooseNumber(target, source, info.type);
    if (renumbered != nullptr) map.push_back({info.type, info.number, number});
    // The copy's data stays in the source's file until the target is saved.
    copied[i] = target.addCopyOf(source, info.type, number) == 1;
    copyOf[i] = target.chunkCount() - 1;
    const int32_t copy = copied[i] ? static_cast<int32_t>(copyOf[i]) : -1;
    *newNumbers.insert(chunkKey(info.type, info.number)).first = {number, copy};
  }

  // Second pass: each copy's references, already renumbered. Adding a
  // reference under its old number and moving it to the new one afterwards
  // would leave every owner count exactly where adding it under the new
  // number does, since all the copies are in place by now.
  //
  // A reference the map renumbers names the copy that took its new number,
  // the one chunk holding that key; the map says which, and the target's
  // index is asked only for the others.
  //
  // The copies are independent of one another but for the owner counts,
  // which add up the same in any order: a large merge gives each of two
  // threads half of them.
  target.beginNamedChildren();
  auto addReferences = [&](uint32_t begin, uint32_t end) {
    // The map's places, the index's places and the owners lie anywhere in
    // memory, so the pass runs as a pipeline: the map's places for a chunk
    // kMapAhead steps on are asked for, the chunk kIndexAhead steps on is
    // renumbered and its index places asked for, then the owners of the one
    // kOwnersAhead steps on; by the time a chunk's references are added,
    // everything they touch is on its way.
    constexpr uint32_t kMapAhead = 12;
    constexpr uint32_t kIndexAhead = 8;
    constexpr uint32_t kOwnersAhead = 4;
    struct Renumbering {
      std::vector<ChildRef> references;
      std::vector<int32_t> named;  // the copy each names, or -1 to ask the index
    };
    std::vector<Renumbering> ring(kIndexAhead + 1);
    std::vector<int32_t> owners;
    auto renumbering = [&](uint32_t i) -> Renumbering& { return ring[i % ring.size()]; };
    auto renumber = [&](uint32_t i) {
      Renumbering& r = renumbering(i);
      r.references.assign(originals[i].children.begin(), originals[i].children.end());
      r.named.assign(r.references.size(), -1);
      for (size_t k = 0; k < r.references.size(); ++k) {
        ChildRef& ref = r.references[k];
        if (const Renumbered* to = newNumbers.find(chunkKey(ref.type, ref.number))) {
          ref.number = to->number;
          r.named[k] = to->copy;
        }
      }
      target.prefetchReferences(r.references, false, r.named);
    };
    for (uint32_t i = begin; i < std::min(begin + kIndexAhead, end); ++i) renumber(i);
    for (uint32_t i = begin; i < end; ++i) {
      if (i + kMapAhead < end) {
        for (const ChildRef& ref : originals[i + kMapAhead].children) {
          newNumbers.prefetch(chunkKey(ref.type, ref.number));
        }
      }
      if (i + kIndexAhead < end) renumber(i + kIndexAhead);
      if (i + kOwnersAhead < end) {
        const Renumbering& ahead = renumbering(i + kOwnersAhead);
        target.prefetchReferences(ahead.references, true, ahead.named);
      }
      if (copied[i]) {
        const Renumbering& r = renumbering(i);
        target.addNamedChildren(copyOf[i], r.references, r.named, owners);
      }
    }
  };
  const uint32_t half = sourceCount / 2;
  std::future<void> secondHalf;
  if (sourceCount >= kTwoThreadMinimum) {
    try {
      secondHalf = std::async(std::launch::async, addReferences, half, sourceCount);
    } catch (const std::system_error&) {
      // One thread does it all.
    }
  }
  addReferences(0, secondHalf.valid() ? half : sourceCount);
  if (secondHalf.valid()) secondHalf.get();
  if (renumbered != nullptr) *renumbered = std::move(map);
  return kMerged;
}

}  // namespace splicewell
