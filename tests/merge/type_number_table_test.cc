/*
 * Tests TypeNumberTable, which keeps one row per 32-bit type with the lowest and highest numbers
 * noted. Rows keep the order their type was first noted. Comparisons are unsigned, while
 * lowestNumber and highestNumber answer as signed values, with -1 for a type never noted.
 */
#include "merge/type_number_table.h"

#include <gtest/gtest.h>

namespace splicewell {
namespace {

TEST(TypeNumberTableTest, EmptyTableAnswersMinusOne) {
  TypeNumberTable table;
  EXPECT_EQ(table.highestNumber('T'), -1);
  EXPECT_EQ(table.lowestNumber('T'), -1);
}

TEST(TypeNumberTableTest, RangeWidensAndRowsKeepFirstSeenOrder) {
  TypeNumberTable table;
  table.noteNumber('T', 5);
  table.noteNumber('U', 2);
  table.noteNumber('T', 3);
  table.noteNumber('T', 9);
  table.noteNumber('T', 4);  // inside the range: no change
  ASSERT_EQ(table.rows().size(), 2u);
  EXPECT_EQ(table.rows()[0].type, uint32_t('T'));
  EXPECT_EQ(table.rows()[1].type, uint32_t('U'));
  EXPECT_EQ(table.lowestNumber('T'), 3);
  EXPECT_EQ(table.highestNumber('T'), 9);
  EXPECT_EQ(table.lowestNumber('U'), 2);
}

// Once 0xFFFFFFFF is noted, highestNumber reads it as -1, exactly like an absent type; findRow
// still shows the full unsigned value.
TEST(TypeNumberTableTest, NumbersCompareUnsignedAndReadSigned) {
  TypeNumberTable table;
  table.noteNumber('T', 5);
  table.noteNumber('T', 0x80000000u);
  EXPECT_EQ(table.lowestNumber('T'), 5);
  EXPECT_EQ(table.highestNumber('T'), static_cast<int32_t>(0x80000000u));
  table.noteNumber('T', 0xFFFFFFFFu);
  EXPECT_EQ(table.highestNumber('T'), -1);  // reads as absent
  ASSERT_NE(table.findRow('T'), nullptr);
  EXPECT_EQ(table.findRow('T')->highest, 0xFFFFFFFFu);
}

TEST(TypeNumberTableTest, TypesAreWholeWords) {
  TypeNumberTable table;
  table.noteNumber(0x41424344, 1);
  table.noteNumber(0x41424345, 2);
  table.noteNumber(0xC1424344, 3);
  EXPECT_EQ(table.rows().size(), 3u);
  EXPECT_EQ(table.highestNumber(0x41424344), 1);
}

}  // namespace
}  // namespace splicewell
