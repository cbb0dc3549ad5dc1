// Per document: the lowest and highest number held for each chunk type.
#ifndef SPLICEWELL_MERGE_TYPE_NUMBER_TABLE_H_
#define SPLICEWELL_MERGE_TYPE_NUMBER_TABLE_H_

#include <cstdint>
#include <vector>

#include "chunky/chunky_format.h"
#include "chunky/key_map.h"

namespace splicewell {

struct TypeNumberRow {
  ChunkType type = 0;
  ChunkNumber lowest = 0;
  ChunkNumber highest = 0;
};

class TypeNumberTable {
 public:
  // Widens the type's range to take in `number`, or adds a row for a type
  // not seen before. Rows keep the order in which their types first came.
  void noteNumber(ChunkType type, ChunkNumber number);

  // The stored word read as signed, or -1 for a type without a row. A stored
  // 0xFFFFFFFF therefore reads as absent, like a missing row.
  int32_t highestNumber(ChunkType type) const;
  int32_t lowestNumber(ChunkType type) const;

  // The row of a type, or null. Unlike the two queries above it tells a
  // stored 0xFFFFFFFF from a missing row.
  const TypeNumberRow* findRow(ChunkType type) const;

  const std::vector<TypeNumberRow>& rows() const { return rows_; }

 private:
  std::vector<TypeNumberRow> rows_;
  KeyMap<uint32_t> rowOfType_;  // by type
};

}  // namespace splicewell

#endif  // SPLICEWELL_MERGE_TYPE_NUMBER_TABLE_H_
