/*
 * Lays out a chunky file from a list of chunks and reports where each region landed in the
 * returned Fixture. The order is a 128-byte header, then each chunk's data in turn, a 20-byte
 * index header, one record per chunk and one 8-byte locator per chunk. Every multi-byte value is
 * little-endian: put16 and put32 write values while appending, and patch16 and patch32 overwrite
 * bytes already reserved. The header and the index header are reserved as zeros and filled in
 * last, because their lengths and counts are known only once every record and locator is in place.
 */
#include "support/fixture_builder.h"

namespace splicewell::test {

// Little-endian, low byte first: 0x1234 appends 0x34 and then 0x12.
void put16(Bytes& bytes, uint16_t value) {
  bytes.push_back(uint8_t(value));
  bytes.push_back(uint8_t(value >> 8));
}

void put32(Bytes& bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(value >> (8 * i)));
}

// The patch functions overwrite in place through at(), so an offset past the end throws
// std::out_of_range instead of growing the bytes.
void patch8(Bytes& bytes, size_t offset, uint8_t value) {
  bytes.at(offset) = value;
}

void patch16(Bytes& bytes, size_t offset, uint16_t value) {
  bytes.at(offset) = uint8_t(value);
  bytes.at(offset + 1) = uint8_t(value >> 8);
}

void patch32(Bytes& bytes, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.at(offset + i) = uint8_t(value >> (8 * i));
}

uint32_t read32(const Bytes& bytes, size_t offset) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= uint32_t(bytes.at(offset + i)) << (8 * i);
  return value;
}

// The section is two marker bytes, a one-byte length, the characters, a zero, then zeros up to a
// multiple of 4. For "one" that is 3 + 3 + 1 = 7 bytes, padded to 8.
Bytes narrowNameSection(const std::string& name) {
  Bytes section = {0x03, 0x03, uint8_t(name.size())};
  for (char c : name) section.push_back(uint8_t(c));  // (insert trips GCC 12's -Warray-bounds)
  section.push_back(0);
  while (section.size() % 4 != 0) section.push_back(0);
  return section;
}

// The section is two marker bytes, a 16-bit count of UTF-16 units, the units, a 16-bit zero, then
// padding. For u"three" that is 4 + 10 + 2 = 16 bytes, already a multiple of 4.
Bytes wideNameSection(const std::u16string& name) {
  Bytes section = {0x05, 0x05};
  put16(section, uint16_t(name.size()));
  for (char16_t unit : name) put16(section, unit);
  put16(section, 0);
  while (section.size() % 4 != 0) section.push_back(0);
  return section;
}

FixtureChunk chunk(uint32_t type, uint32_t number, std::string data,
                   std::vector<FixtureRef> children, uint16_t ownerCount) {
  FixtureChunk c;
  c.type = type;
  c.number = number;
  c.data = std::move(data);
  c.children = std::move(children);
  c.ownerCount = ownerCount;
  return c;
}

FixtureChunk withNarrowName(FixtureChunk c, const std::string& name) {
  c.nameSection = narrowNameSection(name);
  // Padding is the section less its 4 fixed bytes and the name. For "one" that is 8 - 7 = 1.
  c.namePadding = c.nameSection.size() - (name.size() + 4);
  return c;
}

FixtureChunk withWideName(FixtureChunk c, const std::u16string& name) {
  c.nameSection = wideNameSection(name);
  // The fixed part is 6 bytes (markers, count and terminator) plus two bytes per unit. For
  // u"three" that is 16 - 16 = 0.
  c.namePadding = c.nameSection.size() - (2 * name.size() + 6);
  return c;
}

Fixture buildFixture(const std::vector<FixtureChunk>& chunks, const FixtureHeader& header) {
  Fixture f;
  // The header's 128 bytes stay zero until they are patched at the end; the data starts at 128.
  f.bytes.assign(128, 0);
  for (const FixtureChunk& c : chunks) {
    f.dataAt.push_back(f.bytes.size());
    f.bytes.insert(f.bytes.end(), c.data.begin(), c.data.end());
  }
  f.indexOffset = f.bytes.size();
  // The resize reserves the 20-byte index header, which is patched last; the records follow it.
  f.areaStart = f.indexOffset + 20;
  f.bytes.resize(f.areaStart);
  std::vector<uint32_t> recordSizes;
  for (size_t i = 0; i < chunks.size(); ++i) {
    const FixtureChunk& c = chunks[i];
    f.recordAt.push_back(f.bytes.size());
    put32(f.bytes, c.type);
    put32(f.bytes, c.number);
    put32(f.bytes, uint32_t(f.dataAt[i]));
    f.bytes.push_back(c.flags);
    // The data size keeps only its low 24 bits, in three bytes. That makes the fixed part of a
    // record 4+4+4+1+3+2+2 = 20 bytes.
    const auto size = uint32_t(c.data.size());
    f.bytes.push_back(uint8_t(size));
    f.bytes.push_back(uint8_t(size >> 8));
    f.bytes.push_back(uint8_t(size >> 16));
    put16(f.bytes, uint16_t(c.children.size()));
    put16(f.bytes, c.ownerCount);
    for (const FixtureRef& ref : c.children) {
      put32(f.bytes, ref.type);
      put32(f.bytes, ref.number);
      put32(f.bytes, uint32_t(ref.childId));
    }
    f.bytes.insert(f.bytes.end(), c.nameSection.begin(), c.nameSection.end());
    // The recorded size is 20 fixed bytes, plus 12 per child, plus the name section without its
    // padding. The padding bytes are still written, so the next record starts after them.
    recordSizes.push_back(
        uint32_t(20 + 12 * c.children.size() + c.nameSection.size() - c.namePadding));
  }
  // The area covers the records only; the locators come after it and are not counted.
  const size_t areaSize = f.bytes.size() - f.areaStart;
  f.locatorsAt = f.bytes.size();
  for (size_t i = 0; i < chunks.size(); ++i) {
    f.locatorAt.push_back(f.bytes.size());
    // Each locator holds the record's offset from areaStart, then its recorded size.
    put32(f.bytes, uint32_t(f.recordAt[i] - f.areaStart));
    put32(f.bytes, recordSizes[i]);
  }
  // With no chunks this gives 128 + 20 = 148 bytes, with the index at 128 and empty records and
  // locators.
  const auto length = uint32_t(f.bytes.size());
  patch32(f.bytes, 0, 0x324E4843);
  patch32(f.bytes, 4, header.creator);
  patch16(f.bytes, 8, header.version1);
  patch16(f.bytes, 10, header.version2);
  patch32(f.bytes, 12, header.byteOrder);
  patch32(f.bytes, 16, length);
  patch32(f.bytes, 20, uint32_t(f.indexOffset));
  // The file length is stored twice, at 16 and at 28. The field at 24 spans the index header, the
  // records and the locators.
  patch32(f.bytes, 24, uint32_t(length - f.indexOffset));
  patch32(f.bytes, 28, length);
  // The index header holds the byte order, the chunk count and the records-area size, then two
  // constant fields.
  patch32(f.bytes, f.indexOffset, header.indexByteOrder);
  patch32(f.bytes, f.indexOffset + 4, uint32_t(chunks.size()));
  patch32(f.bytes, f.indexOffset + 8, uint32_t(areaSize));
  patch32(f.bytes, f.indexOffset + 12, 0xFFFFFFFF);
  patch32(f.bytes, f.indexOffset + 16, 20);
  return f;
}

}  // namespace splicewell::test
