/*
 * Checks the pure encoding helpers of the chunky format by fixed inputs and expected bytes. The
 * helpers covered are the per-record flags byte, the compressed and POTH tag tests, name section
 * sizes, and the byte layout of index records, the file header and child references.
 */
#include "chunky/chunky_format.h"

#include <gtest/gtest.h>

#include "chunky/coding.h"

namespace splicewell {
namespace {

TEST(ChunkyFormatTest, FlagsByteFollowsTagsAndOwners) {
  struct Case {
    bool poth;
    uint16_t owners;
    bool compressed;
    uint8_t flags;
  } cases[] = {
      {true, 0, true, 0x12},   {true, 5, false, 0x12}, {false, 0, true, 0x06},
      {false, 0, false, 0x02}, {false, 1, true, 0x04}, {false, 65535, false, 0x00},
  };
  // In these rows POTH gives 0x12 whatever the owners and the compression. Otherwise 0x02 appears
  // only with zero owners and 0x04 only with compression, so zero owners with compression gives
  // 0x06, and 65535 owners without compression gives 0x00.
  for (const Case& c : cases) {
    EXPECT_EQ(flagsFor(c.poth, c.owners, c.compressed), c.flags)
        << c.poth << ' ' << c.owners << ' ' << c.compressed;
  }
}

TEST(ChunkyFormatTest, TagsNeedTheirWholeLength) {
  const uint8_t kcdc[] = {'K', 'C', 'D', 'C'};
  const uint8_t kcd2[] = {'K', 'C', 'D', '2'};
  const uint8_t kcdx[] = {'K', 'C', 'D', 'X'};
  EXPECT_TRUE(hasCompressedTag(kcdc, 4));
  EXPECT_TRUE(hasCompressedTag(kcd2, 4));
  EXPECT_FALSE(hasCompressedTag(kcdx, 4));
  // The given length matters: the KCDC bytes are present, but a length of 3 hides the fourth one.
  // Likewise a POTH tag counts only when 12 bytes are available.
  EXPECT_FALSE(hasCompressedTag(kcdc, 3));
  const uint8_t poth[12] = {0, 0, 0, 0, 'P', 'O', 'T', 'H'};
  EXPECT_TRUE(hasPothTag(poth, 12));
  EXPECT_FALSE(hasPothTag(poth, 11));
}

TEST(ChunkyFormatTest, NameSectionLengthsAndPadding) {
  struct Case {
    NameKind kind;
    size_t units;
    uint32_t length;
    uint32_t padded;
  } cases[] = {
      {kNameNarrow, 1, 5, 8}, {kNameNarrow, 2, 6, 8},  {kNameNarrow, 3, 7, 8},
      {kNameNarrow, 4, 8, 8}, {kNameNarrow, 5, 9, 12}, {kNameWide, 1, 8, 8},
      {kNameWide, 2, 10, 12}, {kNameWide, 3, 12, 12},  {kNameNone, 0, 0, 0},
  };
  // The rows fit 4 + n bytes for n narrow units and 6 + 2n for wide ones, padded up to a multiple
  // of 4. For example, 5 narrow units give 9, padded to 12, and 2 wide units give 10, padded to
  // 12. No name takes no bytes at all.
  for (const Case& c : cases) {
    EXPECT_EQ(nameSectionLength(c.kind, c.units), c.length) << c.kind << ' ' << c.units;
    EXPECT_EQ(nameSectionLength(c.kind, c.units) + nameSectionPadding(c.kind, c.units), c.padded)
        << c.kind << ' ' << c.units;
  }
}

TEST(ChunkyFormatTest, RecordRoundTripsWith24BitSize) {
  IndexRecord record{fourCc("ABCD"), 0x80000001, 128, 0x06, 0x123456, 3, 65535};
  uint8_t bytes[kIndexRecordSize];
  encodeIndexRecord(record, bytes);
  // dataSize 0x123456 takes the three bytes 13 to 15, low byte first, so the largest size a record
  // can hold is 0xFFFFFF.
  EXPECT_EQ(bytes[13], 0x56);
  EXPECT_EQ(bytes[14], 0x34);
  EXPECT_EQ(bytes[15], 0x12);
  EXPECT_EQ(bytes[0], 'D');  // little-endian: least significant byte first
  const IndexRecord back = decodeIndexRecord(bytes);
  EXPECT_EQ(back.type, record.type);
  EXPECT_EQ(back.number, record.number);
  EXPECT_EQ(back.dataPosition, record.dataPosition);
  EXPECT_EQ(back.flags, record.flags);
  EXPECT_EQ(back.dataSize, record.dataSize);
  EXPECT_EQ(back.childCount, record.childCount);
  EXPECT_EQ(back.ownerCount, record.ownerCount);
}

TEST(ChunkyFormatTest, MagicBytesOnDiskReadChn2) {
  FileHeader header;
  uint8_t bytes[kFileHeaderSize];
  std::fill(std::begin(bytes), std::end(bytes), 0xAA);
  encodeFileHeader(header, bytes);
  EXPECT_EQ(std::string(bytes, bytes + 4), "CHN2");
  // The buffer is filled with 0xAA first, which shows that encodeFileHeader writes zeros over
  // every byte from 32 to the end instead of leaving them untouched.
  for (size_t i = 32; i < kFileHeaderSize; ++i) ASSERT_EQ(bytes[i], 0) << i;
  EXPECT_EQ(fourCc("2NHC"), kMagic);
}

TEST(ChunkyFormatTest, ChildIdIsSigned) {
  uint8_t bytes[kChildRefSize];
  encodeChildRef({1, 2, -1}, bytes);
  // The childId sits at offset 8 and is stored as the two's complement of -1, which decodeChildRef
  // reads back as -1.
  EXPECT_EQ(decodeFixed32(bytes + 8), 0xFFFFFFFFu);
  EXPECT_EQ(decodeChildRef(bytes).childId, -1);
}

}  // namespace
}  // namespace splicewell
