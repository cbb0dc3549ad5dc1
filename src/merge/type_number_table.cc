/*
 * Keeps one row per chunk type holding the lowest and highest number noted, found through a KeyMap
 * from type to row index.
 */
#include "merge/type_number_table.h"

namespace splicewell {

void TypeNumberTable::noteNumber(ChunkType type, ChunkNumber number) {
  // The next row index is stored only for a new type. Noting 7, then 3, then 9 leaves lowest 3 and
  // highest 9.
  auto [rowIndex, inserted] = rowOfType_.insert(type, static_cast<uint32_t>(rows_.size()));
  if (inserted) {
    rows_.push_back(TypeNumberRow{type, number, number});
    return;
  }
  TypeNumberRow& row = rows_[*rowIndex];
  if (number < row.lowest) row.lowest = number;
  if (number > row.highest) row.highest = number;
}

const TypeNumberRow* TypeNumberTable::findRow(ChunkType type) const {
  const uint32_t* rowIndex = rowOfType_.find(type);
  return rowIndex == nullptr ? nullptr : &rows_[*rowIndex];
}

int32_t TypeNumberTable::highestNumber(ChunkType type) const {
  const TypeNumberRow* row = findRow(type);
  return row == nullptr ? -1 : static_cast<int32_t>(row->highest);
}

int32_t TypeNumberTable::lowestNumber(ChunkType type) const {
  const TypeNumberRow* row = findRow(type);
  return row == nullptr ? -1 : static_cast<int32_t>(row->lowest);
}

}  // namespace splicewell
