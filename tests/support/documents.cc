/*
 * Test helpers that drive ChunkyFile directly: they write a fixture to a temporary file and open
 * it, add a chunk whose data is a string, read a chunk's data back as text, and check that every
 * owner count agrees with the references in the document.
 */
#include <gtest/gtest.h>

#include "support/documents.h"

#include <map>

namespace splicewell::test {

OpenStatus openFixture(ChunkyFile& doc, const TempDir& dir, const std::string& name,
                       const std::vector<FixtureChunk>& chunks, const FixtureHeader& header) {
  writeFile(dir.file(name), buildFixture(chunks, header).bytes);
  return doc.open(dir.wide(name));
}

int addText(ChunkyFile& doc, ChunkType type, ChunkNumber number, const std::string& data,
            const std::vector<ChildRef>& children, const std::u16string& name, bool wide) {
  // The string's bytes are passed as raw data with their length; no terminating zero is added.
  return doc.addChunk(type, number, name, wide, reinterpret_cast<const uint8_t*>(data.data()),
                      uint32_t(data.size()), children);
}

std::string dataOf(ChunkyFile& doc, uint32_t index) {
  // Failures come back as marker strings rather than test failures, so a comparison with the
  // expected data shows them in its message.
  if (!doc.selectChunk(index)) return "<no chunk>";
  std::string data(doc.dataSize(), '\0');
  // readData signals success with 1.
  if (doc.readData(reinterpret_cast<uint8_t*>(data.data())) != 1) return "<unreadable>";
  return data;
}

::testing::AssertionResult ownersMatchReferences(const ChunkyFile& doc) {
  std::map<uint64_t, uint32_t> references;
  for (const ChunkEntry& entry : doc.chunks()) {
    for (const ChildRef& ref : entry.children) ++references[chunkKey(ref.type, ref.number)];
  }
  for (const ChunkEntry& entry : doc.chunks()) {
    // Only the first chunk of a key is named by references.
    if (doc.findChunk(entry.type, entry.number) != &entry - doc.chunks().data()) continue;
    // A key no reference names reads as 0 from the map, so its chunk must have owner count 0.
    const uint16_t expected = uint16_t(references[chunkKey(entry.type, entry.number)]);
    if (entry.ownerCount != expected) {
      return ::testing::AssertionFailure()
             << "chunk " << entry.type << '/' << entry.number << " has owner count "
             << entry.ownerCount << " but " << expected << " references name it";
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace splicewell::test
