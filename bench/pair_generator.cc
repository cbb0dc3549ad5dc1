/*
 * Builds two chunky files from a PairShape and writes them to disk. writeChunkyPair seeds one
 * generator and runs generate twice on it, File 1 first, so the whole pair depends on the seed
 * alone. generate chooses each chunk's key, data size, tag, name section and child references,
 * then sets owner counts from those references. writeFile lays data out in key order, index
 * records in store order and locators in key order. It streams header, data and index in one pass,
 * rebuilding each chunk's data bytes from a per-chunk seed instead of holding them.
 */
#include "bench/pair_generator.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <numeric>
#include <random>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "chunky/chunk_entry.h"
#include "chunky/chunky_format.h"

namespace splicewell::bench {
namespace {

// Types both files hold, and types only one of them holds.
constexpr ChunkType kSharedTypes[] = {fourCc("BODY"), fourCc("MESH"), fourCc("SKIN"),
                                      fourCc("TEXT"), fourCc("WAVE"), fourCc("ROOT")};
// File 1 draws only from its own list, File 2 only from the other.
constexpr ChunkType kOwnTypes1[] = {fourCc("PICT"), fourCc("NOTE")};
constexpr ChunkType kOwnTypes2[] = {fourCc("XTRA"), fourCc("GLOW")};
// References to this type name no chunk.
constexpr ChunkType kAbsentType = fourCc("GONE");

// generate sets the key, size, owners, children, name and tag; writeFile later fills dataPosition,
// recordOffset and recordSize.
struct GeneratedChunk {
  ChunkType type = 0;
  ChunkNumber number = 0;
  uint32_t size = 0;
  uint16_t ownerCount = 0;
  std::vector<ChildRef> children;
  std::vector<uint8_t> nameSection;  // padding included
  uint32_t nameLength = 0;           // counted in recordSize
  uint32_t dataPosition = 0;
  uint32_t recordOffset = 0;
  uint32_t recordSize = 0;
  uint8_t tag = 0;  // 0 none, 1 "KCDC", 2 "KCD2", 3 "POTH" at bytes 4..7
};

// Section of a narrow name: the bytes 0x03 0x03, a one-byte length (low 8 bits only), the
// characters and a zero, padded with zeros to a multiple of 4; "part-7" gives 3 + 6 + 1 = 10
// bytes, padded to 12.
std::vector<uint8_t> narrowSection(const std::string& name) {
  std::vector<uint8_t> s = {0x03, 0x03, static_cast<uint8_t>(name.size())};
  for (char ch : name) s.push_back(static_cast<uint8_t>(ch));
  s.push_back(0);
  while (s.size() % 4 != 0) s.push_back(0);
  return s;
}

// Section of a UTF-16 name: the bytes 0x05 0x05, a 16-bit little-endian unit count, each unit low
// byte first, then two zero bytes and padding to a multiple of 4; a name of 3 units gives 4 + 6 +
// 2 = 12 bytes, no padding.
std::vector<uint8_t> wideSection(const std::u16string& name) {
  std::vector<uint8_t> s = {0x05, 0x05, static_cast<uint8_t>(name.size()),
                            static_cast<uint8_t>(name.size() >> 8)};
  for (char16_t unit : name) {
    s.push_back(static_cast<uint8_t>(unit));
    s.push_back(static_cast<uint8_t>(unit >> 8));
  }
  s.push_back(0);
  s.push_back(0);
  while (s.size() % 4 != 0) s.push_back(0);
  return s;
}

// The chunks of one file, in store order.
std::vector<GeneratedChunk> generate(const PairShape& shape, bool second, std::mt19937_64& rng) {
  // Each file picks uniformly among 8 types: the 6 shared ones and its own 2.
  std::vector<ChunkType> types(std::begin(kSharedTypes), std::end(kSharedTypes));
  if (second) {
    types.insert(types.end(), std::begin(kOwnTypes2), std::end(kOwnTypes2));
  } else {
    types.insert(types.end(), std::begin(kOwnTypes1), std::end(kOwnTypes1));
  }
  // Numbers of shared types overlap between the files; a type of File 2's
  // own starts low, so appending packs it into a run from its lowest number.
  std::unordered_map<ChunkType, ChunkNumber> next;
  // First numbers are 0x1001 to 0x1003 in File 1 and 0x1004 to 0x1006 in File 2, so the two files'
  // runs interleave.
  for (ChunkType type : types) next[type] = second ? 0x1003 : 0x1000;
  // In File 1 these entries are set but never reached, since its types list holds none of File 2's
  // own types.
  for (ChunkType type : kOwnTypes2) next[type] = 0x40;

  std::unordered_set<ChunkType> seen;
  // A value in [0, bound); bound must not be zero.
  auto pick = [&](uint64_t bound) { return static_cast<uint32_t>(rng() % bound); };
  std::vector<GeneratedChunk> chunks(shape.chunks);
  for (uint32_t i = 0; i < shape.chunks; ++i) {
    GeneratedChunk& c = chunks[i];
    c.type = types[pick(types.size())];
    ChunkNumber& number = next[c.type];
    // A repeated key takes the number of the type's previous chunk again.
    const bool repeat = shape.repeatedKeys && seen.count(c.type) != 0 && pick(50) == 0;
    // Otherwise the number grows by 1 to 3, so a type's numbers rise in store order with gaps.
    if (!repeat) number += 1 + pick(3);
    seen.insert(c.type);
    c.number = number;
    // With dataSize 0 every chunk is empty; otherwise 1 chunk in 100 is, and the rest take
    // dataSize/2 plus 0..dataSize, e.g. 64 gives 32..96 bytes.
    if (shape.dataSize > 0 && pick(100) != 0)
      c.size = shape.dataSize / 2 + pick(shape.dataSize + 1);
    const uint32_t t = pick(100);
    // Tags 1, 2 and 3 each go to about 3 chunks in 100.
    c.tag = t < 3 ? 1 : t < 6 ? 2 : t < 9 ? 3 : 0;
    // A chunk too short for its tag is left untagged: tag 3 needs 12 bytes, tags 1 and 2 need 4,
    // which also keeps fillData's copy inside the buffer.
    if (c.tag == 3 && c.size < 12) c.tag = 0;
    if ((c.tag == 1 || c.tag == 2) && c.size < 4) c.tag = 0;

    // Values 0..2 (30%) give no name, 3..7 (50%) a narrow one and 8..9 (20%) a wide one.
    const uint32_t nameKind = pick(10);
    if (nameKind >= 3 && nameKind < 8) {
      const std::string name = "part-" + std::to_string(c.number) + std::string(pick(4), 'x');
      c.nameSection = narrowSection(name);
      // nameLength is the section without its padding: 3 header bytes + characters + 1 terminator.
      c.nameLength = static_cast<uint32_t>(name.size()) + 4;
    } else if (nameKind >= 8) {
      std::u16string name = u"\u263A";
      for (char ch : std::to_string(c.number)) name.push_back(static_cast<char16_t>(ch));
      if (nameKind == 9) name.push_back(u'w');
      c.nameSection = wideSection(name);
      // Likewise 4 header bytes + 2 per unit + 2 terminator bytes.
      c.nameLength = 2 * static_cast<uint32_t>(name.size()) + 6;
    }
  }
  // Child references name chunks anywhere in the file, a few none at all.
  std::unordered_map<uint64_t, uint32_t> owners;
  for (GeneratedChunk& c : chunks) {
    // firstId is -1, 2 or 5, and a chunk's child ids run up by one from it.
    const int32_t firstId = static_cast<int32_t>(pick(3)) * 3 - 1;
    for (uint32_t j = 0; j < shape.children; ++j) {
      ChildRef ref;
      // About 1 reference in 64 names a GONE key numbered below 1000, a type no chunk is given.
      if (pick(64) == 0) {
        ref.type = kAbsentType;
        ref.number = pick(1000);
      } else {
        // The target may be any chunk, the owner itself included, so one key can be named several
        // times.
        const GeneratedChunk& child = chunks[pick(chunks.size())];
        ref.type = child.type;
        ref.number = child.number;
      }
      ref.childId = firstId + static_cast<int32_t>(j);
      c.children.push_back(ref);
      // Absent keys are counted too, but no chunk picks their count up.
      ++owners[chunkKey(ref.type, ref.number)];
    }
  }
  for (GeneratedChunk& c : chunks) {
    auto it = owners.find(chunkKey(c.type, c.number));
    // The count is cut to 16 bits; with repeated keys every chunk of that key gets the same count.
    if (it != owners.end()) c.ownerCount = static_cast<uint16_t>(it->second);
  }
  return chunks;
}

void fillData(uint8_t* data, uint32_t size, uint64_t seed, uint8_t tag) {
  uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
  for (uint32_t i = 0; i < size; i += 8) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    for (uint32_t k = 0; k < 8 && i + k < size; ++k)
      data[i + k] = static_cast<uint8_t>(x >> (8 * k));
  }
  static constexpr uint8_t kCompressedC[] = {'K', 'C', 'D', 'C'};
  static constexpr uint8_t kCompressed2[] = {'K', 'C', 'D', '2'};
  static constexpr uint8_t kPoth[] = {'P', 'O', 'T', 'H'};
  if (tag == 1) std::copy(std::begin(kCompressedC), std::end(kCompressedC), data);
  if (tag == 2) std::copy(std::begin(kCompressed2), std::end(kCompressed2), data);
  if (tag == 3) std::copy(std::begin(kPoth), std::end(kPoth), data + 4);
}

// Returns false when the layout would exceed kMaxFileLength, when the file cannot be opened, or
// when any write or the close fails.
bool writeFile(const std::string& path, std::vector<GeneratedChunk>& chunks, uint64_t seed,
               uint32_t creator) {
  // Data in key order from 128, records in store order, locators in key order.
  std::vector<uint32_t> keyOrder(chunks.size());
  std::iota(keyOrder.begin(), keyOrder.end(), 0u);
  // The stable sort keeps repeated keys in store order, and data and locators both follow this one
  // order.
  std::stable_sort(keyOrder.begin(), keyOrder.end(), [&](uint32_t a, uint32_t b) {
    return chunkKey(chunks[a].type, chunks[a].number) < chunkKey(chunks[b].type, chunks[b].number);
  });
  uint64_t position = kFileHeaderSize;
  // Data lie back to back with no padding between chunks.
  for (uint32_t i : keyOrder) {
    chunks[i].dataPosition = static_cast<uint32_t>(position);
    position += chunks[i].size;
  }
  const uint64_t indexOffset = position;
  uint64_t area = 0;
  for (GeneratedChunk& c : chunks) {
    c.recordOffset = static_cast<uint32_t>(area);
    // recordSize counts the unpadded name, while the area advances by the padded section, so only
    // padding separates one record's end from the next record.
    c.recordSize =
        static_cast<uint32_t>(kIndexRecordSize + kChildRefSize * c.children.size() + c.nameLength);
    area += kIndexRecordSize + kChildRefSize * c.children.size() + c.nameSection.size();
  }
  // The index is its header, the record area and one locator per chunk; it starts right after the
  // last data byte.
  const uint64_t indexSize = kIndexHeaderSize + area + kIndexLocatorSize * chunks.size();
  // The sum is checked in 64 bits before the offsets are narrowed into the 32-bit header fields.
  if (indexOffset + indexSize > kMaxFileLength) return false;

  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  // The 1 MiB buffer is declared before the stream and closed with it at the end, so it outlives
  // every write.
  std::vector<char> streamBuffer(size_t{1} << 20);
  std::setvbuf(out, streamBuffer.data(), _IOFBF, streamBuffer.size());
  bool ok = true;
  auto put = [&](const void* bytes, size_t size) {
    // An empty piece (no data, no name) writes nothing, and may have no
    // buffer behind it.
    if (size > 0) ok = ok && std::fwrite(bytes, 1, size, out) == size;
  };

  FileHeader header;
  header.creator = creator;
  header.version1 = 5;
  header.version2 = 4;
  header.byteOrder = kByteOrderA;
  header.indexOffset = static_cast<uint32_t>(indexOffset);
  header.indexSize = static_cast<uint32_t>(indexSize);
  header.fileLength = header.fileLengthCopy = static_cast<uint32_t>(indexOffset + indexSize);
  uint8_t headerBytes[kFileHeaderSize];
  encodeFileHeader(header, headerBytes);
  put(headerBytes, sizeof headerBytes);

  std::vector<uint8_t> data;
  // Written in the same key order the positions were given, so each chunk's bytes land at its
  // dataPosition.
  for (uint32_t i : keyOrder) {
    const GeneratedChunk& c = chunks[i];
    data.resize(c.size);
    // Mixing in the store index gives each chunk of a file its own bytes, and the two files differ
    // through seed*2 and seed*2+1.
    fillData(data.data(), c.size, seed ^ (uint64_t{i} << 20), c.tag);
    put(data.data(), data.size());
  }

  IndexHeader indexHeader;
  indexHeader.byteOrder = kByteOrderB;
  indexHeader.chunkCount = static_cast<uint32_t>(chunks.size());
  indexHeader.areaSize = static_cast<uint32_t>(area);
  uint8_t indexHeaderBytes[kIndexHeaderSize];
  encodeIndexHeader(indexHeader, indexHeaderBytes);
  put(indexHeaderBytes, sizeof indexHeaderBytes);
  // Records, each followed by its child references and padded name, go out in store order,
  // matching how recordOffset was assigned.
  for (const GeneratedChunk& c : chunks) {
    IndexRecord record;
    record.type = c.type;
    record.number = c.number;
    record.dataPosition = c.dataPosition;
    record.dataSize = c.size;
    record.childCount = static_cast<uint16_t>(c.children.size());
    record.ownerCount = c.ownerCount;
    uint8_t recordBytes[kIndexRecordSize];
    encodeIndexRecord(record, recordBytes);
    put(recordBytes, sizeof recordBytes);
    for (const ChildRef& ref : c.children) {
      uint8_t refBytes[kChildRefSize];
      encodeChildRef(ref, refBytes);
      put(refBytes, sizeof refBytes);
    }
    put(c.nameSection.data(), c.nameSection.size());
  }
  // Locators go out in key order, each giving its record's offset and size.
  for (uint32_t i : keyOrder) {
    uint8_t locatorBytes[kIndexLocatorSize];
    encodeIndexLocator({chunks[i].recordOffset, chunks[i].recordSize}, locatorBytes);
    put(locatorBytes, sizeof locatorBytes);
  }
  // fclose also flushes the buffer, so late write errors show here; it runs even when a write
  // already failed.
  ok = std::fclose(out) == 0 && ok;
  return ok;
}

}  // namespace

bool writeChunkyPair(const PairShape& shape, const std::string& path1, const std::string& path2) {
  std::mt19937_64 rng(shape.seed);
  std::vector<GeneratedChunk> first = generate(shape, false, rng);
  std::vector<GeneratedChunk> second = generate(shape, true, rng);
  // File 2 is written only when File 1 was, and its chunks come from draws after File 1's, so
  // changing File 1's shape also changes File 2.
  return writeFile(path1, first, shape.seed * 2, fourCc("GEN1")) &&
         writeFile(path2, second, shape.seed * 2 + 1, fourCc("GEN2"));
}

}  // namespace splicewell::bench
