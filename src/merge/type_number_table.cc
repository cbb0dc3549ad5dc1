#include "merge/type_number_table.h"

namespace splicewell {

void TypeNumberTable::noteNumber(ChunkType type, ChunkNumber number) {
  auto [it, inserted] = rowOfType_.try_emplace(type, rows_.size());
  if (inserted) {
    rows_.push_back(TypeNumberRow{type, number, number});
    return;
  }
  TypeNumberRow& row = rows_[it->second];
  if (number < row.lowest) row.lowest = number;
  if (number > row.highest) row.highest = number;
}

const TypeNumberRow* TypeNumberTable::findRow(ChunkType type) const {
  auto it = rowOfType_.find(type);
  return it == rowOfType_.end() ? nullptr : &rows_[it->second];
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
