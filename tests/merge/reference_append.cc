/*
 * Parses two chunky files from bytes into plain Document structures, appends the second document's
 * chunks to the first, and serializes the result again. parse rebuilds each chunk from its index
 * record and restores store order from the record offsets, while filling a per-type table of
 * lowest and highest numbers. merge numbers each incoming chunk from those tables, copies it, and
 * adjusts owner counts. A final pass then rewrites references through the renumber map. write lays
 * out data, records and key table afresh from the merged Document, so the output depends only on
 * the parsed content.
 */
#include "merge/reference_append.h"

#include <algorithm>
#include <string>

namespace splicewell::test {
namespace {

// Little-endian reads and writes; the callers do no bounds checks, so offsets must lie inside the
// buffer.
uint32_t get32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
         uint32_t(b[at + 3]) << 24;
}
uint16_t get16(const std::vector<uint8_t>& b, size_t at) {
  return uint16_t(b[at] | b[at + 1] << 8);
}
void add32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
void add16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void set32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

struct Ref {
  uint32_t type, number;
  int32_t id;
};

// recordOffset holds where the chunk's record sat in the index, and parse sorts on it to recover
// store order.
struct Chunk {
  uint32_t type = 0, number = 0;
  uint16_t owners = 0;
  std::vector<Ref> children;
  int nameKind = 0;  // 0 none, 1 narrow, 2 wide
  std::u16string name;
  std::vector<uint8_t> data;
  uint32_t recordOffset = 0;
};

struct Row {
  uint32_t type, lowest, highest;
};

struct Document {
  uint32_t creator = 0, byteOrder = 0;
  uint16_t version1 = 0, version2 = 0;
  std::vector<Chunk> chunks;
  std::vector<Row> table;
};

// Inserts in (id signed, type unsigned) order; drops a repeated (id, type).
void addChild(Chunk& c, const Ref& r) {
  size_t at = 0;
  while (at < c.children.size()) {
    const Ref& o = c.children[at];
    if (o.id == r.id && o.type == r.type) return;
    if (r.id < o.id || (r.id == o.id && r.type < o.type)) break;
    ++at;
  }
  c.children.insert(c.children.begin() + long(at), r);
}

// A narrow request still becomes wide when any unit is above 0xFF; an empty name becomes kind 0,
// whatever was asked.
void setName(Chunk& c, const std::u16string& name, bool wide) {
  c.name = name;
  bool big = false;
  for (char16_t u : name) big = big || u > 0xFF;
  c.nameKind = name.empty() ? 0 : (wide || big) ? 2 : 1;
}

// Rows stay in the order their type was first noted; later numbers only widen that row's range.
void note(std::vector<Row>& table, uint32_t type, uint32_t number) {
  for (Row& row : table) {
    if (row.type != type) continue;
    row.lowest = std::min(row.lowest, number);
    row.highest = std::max(row.highest, number);
    return;
  }
  table.push_back({type, number, number});
}

// The stored number is read back as signed 32-bit, so 0xFFFFFFFF returns -1, the same as an absent
// type. For example, after 0x7FFFFFFF is noted, the next number is 0x80000000; that reads
// negative, and converting back gives 0x80000001 next.
int64_t highest(const std::vector<Row>& table, uint32_t type) {
  for (const Row& row : table) {
    if (row.type == type) return int32_t(row.highest);
  }
  return -1;
}

int64_t lowest(const std::vector<Row>& table, uint32_t type) {
  for (const Row& row : table) {
    if (row.type == type) return int32_t(row.lowest);
  }
  return -1;
}

// The header sits at fixed offsets, and the index starts at the offset stored at byte 20. Records
// start 20 bytes into the index, and the (offset, size) pairs follow the record area.
Document parse(const std::vector<uint8_t>& b) {
  Document d;
  d.creator = get32(b, 4);
  d.version1 = get16(b, 8);
  d.version2 = get16(b, 10);
  d.byteOrder = get32(b, 12);
  const uint32_t indexOffset = get32(b, 20);
  const uint32_t count = get32(b, indexOffset + 4);
  const uint32_t area = get32(b, indexOffset + 8);
  const size_t areaStart = indexOffset + 20;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t offset = get32(b, areaStart + area + 8 * i);
    const uint32_t size = get32(b, areaStart + area + 8 * i + 4);
    const size_t at = areaStart + offset;
    Chunk c;
    c.type = get32(b, at);
    c.number = get32(b, at + 4);
    const uint32_t dataPosition = get32(b, at + 8);
    // The byte at +12 is skipped; the data size is the three bytes after it.
    const uint32_t dataSize = b[at + 13] | b[at + 14] << 8 | b[at + 15] << 16;
    const uint16_t childCount = get16(b, at + 16);
    c.owners = get16(b, at + 18);
    for (uint32_t k = 0; k < childCount; ++k) {
      const size_t r = at + 20 + 12 * k;
      addChild(c, {get32(b, r), get32(b, r + 4), int32_t(get32(b, r + 8))});
    }
    const size_t name = at + 20 + 12 * size_t{childCount};
    // A name is read only when the record's size leaves room for at least the two-byte marker and
    // a length byte beyond the children.
    if (size >= 20 + 12 * childCount + 3u) {
      std::u16string text;
      if (get16(b, name) == 0x0303) {
        for (uint32_t k = 0; k < b[name + 2] && b[name + 3 + k] != 0; ++k)
          text.push_back(b[name + 3 + k]);
        setName(c, text, false);
      } else if (get16(b, name) == 0x0505) {
        for (uint32_t k = 0; k < get16(b, name + 2); ++k) {
          const char16_t unit = get16(b, name + 4 + 2 * k);
          if (unit == 0) break;
          text.push_back(unit);
        }
        setName(c, text, true);
      }
    }
    c.data.assign(b.begin() + dataPosition, b.begin() + dataPosition + dataSize);
    c.recordOffset = offset;
    note(d.table, c.type, c.number);
    d.chunks.push_back(c);
  }
  // The table is read in its own order; sorting by record offset gives the store order that merge
  // appends to.
  std::stable_sort(d.chunks.begin(), d.chunks.end(),
                   [](const Chunk& x, const Chunk& y) { return x.recordOffset < y.recordOffset; });
  return d;
}

int find(const Document& d, uint32_t type, uint32_t number) {
  for (size_t i = 0; i < d.chunks.size(); ++i) {
    if (d.chunks[i].type == type && d.chunks[i].number == number) return int(i);
  }
  return -1;
}

// A count above 65535 wraps on the conversion to 16 bits.
uint16_t countReferences(const Document& d, uint32_t type, uint32_t number) {
  uint32_t n = 0;
  for (const Chunk& c : d.chunks) {
    for (const Ref& r : c.children) n += r.type == type && r.number == number;
  }
  return uint16_t(n);
}

struct MapEntry {
  uint32_t type, oldNumber, newNumber;
};

void merge(Document& d1, const Document& d2) {
  const size_t first = d1.chunks.size();
  std::vector<MapEntry> map;
  for (const Chunk& src : d2.chunks) {
    const int64_t h = highest(d1.table, src.type);
    // A type File 1 already has continues after its highest number; a new type starts at File 2's
    // lowest number.
    uint32_t m = h != -1 ? uint32_t(h) + 1 : uint32_t(lowest(d2.table, src.type));
    while (find(d1, src.type, m) >= 0) ++m;
    map.push_back({src.type, src.number, m});
    if (find(d1, src.type, m) >= 0) continue;
    Chunk copy;
    copy.type = src.type;
    copy.number = m;
    // References already in File 1 to the new key count as owners of the copy from the start.
    copy.owners = countReferences(d1, src.type, m);
    setName(copy, src.name, src.nameKind == 2);
    copy.data = src.data;
    for (const Ref& r : src.children) addChild(copy, r);
    d1.chunks.push_back(copy);
    // Owners are first credited to the unmapped targets; the remap pass below moves each credit to
    // the renumbered chunk.
    for (const Ref& r : d1.chunks.back().children) {
      const int owner = find(d1, r.type, r.number);
      if (owner >= 0) ++d1.chunks[size_t(owner)].owners;
    }
    note(d1.table, src.type, m);
  }
  // The remap pass works only on the appended copies, so File 1's own references keep their
  // numbers.
  for (size_t i = first; i < d1.chunks.size(); ++i) {
    for (size_t j = 0; j < d1.chunks[i].children.size(); ++j) {
      // Entries are compared with the reference as first read. So a rewrite to 9 cannot match a
      // later 9-to-10 entry, yet every entry with the same old number still applies, leaving the
      // last one's number.
      const Ref read = d1.chunks[i].children[j];
      for (const MapEntry& e : map) {
        if (e.type != read.type || e.oldNumber != read.number) continue;
        Ref& child = d1.chunks[i].children[j];
        const int from = find(d1, child.type, child.number);
        if (from >= 0) --d1.chunks[size_t(from)].owners;
        const int to = find(d1, child.type, e.newNumber);
        if (to >= 0) ++d1.chunks[size_t(to)].owners;
        child.number = e.newNumber;
      }
    }
  }
}

// POTH at bytes 4 to 7 gives 0x12 whatever the owners. Otherwise 0x02 is set when the chunk has no
// owners, and 0x04 when the data starts with KCDC or KCD2.
uint8_t flags(const Chunk& c) {
  const auto& d = c.data;
  const bool poth = d.size() >= 12 && d[4] == 'P' && d[5] == 'O' && d[6] == 'T' && d[7] == 'H';
  const bool kcd =
      d.size() >= 4 && d[0] == 'K' && d[1] == 'C' && d[2] == 'D' && (d[3] == 'C' || d[3] == '2');
  if (poth) return 0x12;
  if (c.owners == 0) return kcd ? 0x06 : 0x02;
  return kcd ? 0x04 : 0x00;
}

// The output is a 128-byte header, then each chunk's data in (type, number) order, then a 20-byte
// index header. Records follow in store order, then an (offset, size) pair per chunk in key order.
std::vector<uint8_t> write(const Document& d) {
  std::vector<size_t> keyOrder(d.chunks.size());
  for (size_t i = 0; i < keyOrder.size(); ++i) keyOrder[i] = i;
  std::stable_sort(keyOrder.begin(), keyOrder.end(), [&](size_t x, size_t y) {
    const Chunk& a = d.chunks[x];
    const Chunk& b = d.chunks[y];
    return a.type != b.type ? a.type < b.type : a.number < b.number;
  });
  std::vector<uint8_t> out(128, 0);
  std::vector<uint32_t> dataAt(d.chunks.size());
  for (size_t i : keyOrder) {
    dataAt[i] = uint32_t(out.size());
    out.insert(out.end(), d.chunks[i].data.begin(), d.chunks[i].data.end());
  }
  const uint32_t indexOffset = uint32_t(out.size());
  out.resize(out.size() + 20);
  std::vector<uint32_t> recordOffset(d.chunks.size()), recordSize(d.chunks.size());
  for (size_t i = 0; i < d.chunks.size(); ++i) {
    const Chunk& c = d.chunks[i];
    const size_t start = out.size();
    // Record offsets count from the start of the record area, just after the 20-byte index header.
    recordOffset[i] = uint32_t(start - indexOffset - 20);
    add32(out, c.type);
    add32(out, c.number);
    add32(out, dataAt[i]);
    out.push_back(flags(c));
    for (int k = 0; k < 3; ++k) out.push_back(uint8_t(c.data.size() >> (8 * k)));
    add16(out, uint16_t(c.children.size()));
    add16(out, c.owners);
    for (const Ref& r : c.children) {
      add32(out, r.type);
      add32(out, r.number);
      add32(out, uint32_t(r.id));
    }
    // A narrow name longer than 255 units is written wide, because the narrow form stores its
    // length in one byte.
    const int kind = c.nameKind == 1 && c.name.size() > 255 ? 2 : c.nameKind;
    if (kind == 1) {
      add16(out, 0x0303);
      out.push_back(uint8_t(c.name.size()));
      for (char16_t u : c.name) out.push_back(uint8_t(u));
      out.push_back(0);
    } else if (kind == 2) {
      add16(out, 0x0505);
      add16(out, uint16_t(c.name.size()));
      for (char16_t u : c.name) add16(out, uint16_t(u));
      add16(out, 0);
    }
    // The size excludes padding; each record is then padded so it ends on a multiple of 4 from the
    // index start.
    recordSize[i] = uint32_t(out.size() - start);
    while ((out.size() - indexOffset) % 4 != 0) out.push_back(0);
  }
  const uint32_t area = uint32_t(out.size() - indexOffset - 20);
  for (size_t i : keyOrder) {
    add32(out, recordOffset[i]);
    add32(out, recordSize[i]);
  }
  // The header fields are filled in last, once every offset and the total size are known.
  set32(out, 0, 0x324E4843);
  set32(out, 4, d.creator);
  out[8] = uint8_t(d.version1);
  out[9] = uint8_t(d.version1 >> 8);
  out[10] = uint8_t(d.version2);
  out[11] = uint8_t(d.version2 >> 8);
  set32(out, 12, d.byteOrder);
  set32(out, 16, uint32_t(out.size()));
  set32(out, 20, indexOffset);
  set32(out, 24, uint32_t(out.size()) - indexOffset);
  set32(out, 28, uint32_t(out.size()));
  set32(out, indexOffset, d.byteOrder);
  set32(out, indexOffset + 4, uint32_t(d.chunks.size()));
  set32(out, indexOffset + 8, area);
  set32(out, indexOffset + 12, 0xFFFFFFFF);
  set32(out, indexOffset + 16, 20);
  return out;
}

}  // namespace

std::vector<uint8_t> referenceAppend(const std::vector<uint8_t>& file1,
                                     const std::vector<uint8_t>& file2) {
  Document d1 = parse(file1);
  merge(d1, parse(file2));
  return write(d1);
}

}  // namespace splicewell::test
