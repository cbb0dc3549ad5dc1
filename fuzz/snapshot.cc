/*
 * Helpers the fuzz checks share: snapshot copies each chunk of an open document, data read whole,
 * into plain ChunkCopy values in store order. keyText and difference turn keys and mismatches into
 * messages. referenceCounts and ownersMatchReferences test whether each chunk's owner count equals
 * the references naming it.
 */
#include "snapshot.h"

#include <set>

namespace splicewell::fuzz {

bool snapshot(const ChunkyFile& document, std::vector<ChunkCopy>* chunks, std::string* problem) {
  // Any previous contents are dropped; on failure the chunks copied so far stay in the vector.
  chunks->clear();
  for (const ChunkEntry& entry : document.chunks()) {
    ChunkCopy copy;
    copy.type = entry.type;
    copy.number = entry.number;
    copy.ownerCount = entry.ownerCount;
    copy.nameKind = entry.nameKind;
    copy.name = entry.name;
    copy.children = entry.children.toVector();
    copy.data.resize(entry.dataSize());
    // Any result other than 1 from readData counts as unreadable.
    if (entry.readData(copy.data.data()) != 1) {
      *problem = "the data of " + keyText(entry.type, entry.number) + " cannot be read";
      return false;
    }
    chunks->push_back(std::move(copy));
  }
  return true;
}

std::string keyText(ChunkType type, ChunkNumber number) {
  std::string text = "(";
  // The type prints as a decimal number, not as four characters.
  text += std::to_string(type);
  text += ", ";
  text += std::to_string(number);
  text += ')';
  return text;
}

std::string difference(const ChunkCopy& a, const ChunkCopy& b, bool withOwners) {
  const std::string which = keyText(a.type, a.number) + " against " + keyText(b.type, b.number);
  // Checks run key, owners, name, children, data, and only the first mismatch is reported.
  if (a.type != b.type || a.number != b.number) return "keys differ: " + which;
  // The append check passes false, since appending changes File 1's owner counts.
  if (withOwners && a.ownerCount != b.ownerCount) {
    return "owner counts differ: " + which + ": " + std::to_string(a.ownerCount) + " and " +
           std::to_string(b.ownerCount);
  }
  if (a.nameKind != b.nameKind || a.name != b.name) return "names differ: " + which;
  if (a.children != b.children) return "child lists differ: " + which;
  if (a.data != b.data) return "data differ: " + which;
  return "";
}

std::map<uint64_t, uint32_t> referenceCounts(const std::vector<ChunkCopy>& chunks) {
  std::map<uint64_t, uint32_t> counts;
  for (const ChunkCopy& c : chunks) {
    // References to absent keys are counted as well, though no chunk is checked against them.
    for (const ChildRef& ref : c.children) ++counts[chunkKey(ref.type, ref.number)];
  }
  return counts;
}

bool ownersMatchReferences(const std::vector<ChunkCopy>& chunks) {
  const auto counts = referenceCounts(chunks);
  std::set<uint64_t> keys;
  for (const ChunkCopy& c : chunks) {
    const uint64_t key = chunkKey(c.type, c.number);
    // A repeated key fails the check even when its counts would match.
    if (!keys.insert(key).second) return false;
    auto it = counts.find(key);
    // A chunk that no reference names must have an owner count of 0.
    if (c.ownerCount != (it == counts.end() ? 0 : it->second)) return false;
  }
  return true;
}

}  // namespace splicewell::fuzz
