// A plain copy of a document's chunks, data included, for comparing what went
// into an operation with what came out.
#ifndef SPLICEWELL_FUZZ_SNAPSHOT_H_
#define SPLICEWELL_FUZZ_SNAPSHOT_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "chunky/chunky_file.h"

namespace splicewell::fuzz {

struct ChunkCopy {
  ChunkType type = 0;
  ChunkNumber number = 0;
  uint16_t ownerCount = 0;
  NameKind nameKind = kNameNone;
  std::u16string name;
  std::vector<ChildRef> children;
  std::vector<uint8_t> data;
  bool dataRead = false;
};

// Every chunk in store order. Returns false, with `problem` set, when some
// chunk's data cannot be read whole.
bool snapshot(const ChunkyFile& document, std::vector<ChunkCopy>* chunks, std::string* problem);

// Describes the first difference between two chunks, or returns "".
// `withOwners` compares owner counts too.
std::string difference(const ChunkCopy& a, const ChunkCopy& b, bool withOwners);

// How many child references over all chunks name each key.
std::map<uint64_t, uint32_t> referenceCounts(const std::vector<ChunkCopy>& chunks);

// True when keys are unique and every owner count equals the references
// naming the chunk.
bool ownersMatchReferences(const std::vector<ChunkCopy>& chunks);

std::string keyText(ChunkType type, ChunkNumber number);

}  // namespace splicewell::fuzz

#endif  // SPLICEWELL_FUZZ_SNAPSHOT_H_
