// Builds chunky files byte by byte for tests, independently of the writer.
// The builder lays a file out the way the format describes and reports where
// each region landed, so a test can damage exactly the bytes it means to.
#ifndef SPLICEWELL_TESTS_SUPPORT_FIXTURE_BUILDER_H_
#define SPLICEWELL_TESTS_SUPPORT_FIXTURE_BUILDER_H_

#include <cstdint>
#include <string>
#include <vector>

namespace splicewell::test {

using Bytes = std::vector<uint8_t>;

void put16(Bytes& bytes, uint16_t value);
void put32(Bytes& bytes, uint32_t value);
void patch8(Bytes& bytes, size_t offset, uint8_t value);
void patch16(Bytes& bytes, size_t offset, uint16_t value);
void patch32(Bytes& bytes, size_t offset, uint32_t value);
uint32_t read32(const Bytes& bytes, size_t offset);

// Name sections as they stand in a record, padding included.
Bytes narrowNameSection(const std::string& name);
Bytes wideNameSection(const std::u16string& name);

constexpr uint32_t fourcc(const char (&text)[5]) {
  return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) |
         (uint32_t(uint8_t(text[2])) << 8) | uint32_t(uint8_t(text[3]));
}

struct FixtureRef {
  uint32_t type;
  uint32_t number;
  int32_t childId;
};

struct FixtureChunk {
  uint32_t type = 0;
  uint32_t number = 0;
  std::string data;
  std::vector<FixtureRef> children;
  Bytes nameSection;       // raw, padding included; counted in recordSize less padding
  size_t namePadding = 0;  // how many of nameSection's bytes are padding
  uint8_t flags = 0;
  uint16_t ownerCount = 0;
};

FixtureChunk chunk(uint32_t type, uint32_t number, std::string data = "",
                   std::vector<FixtureRef> children = {}, uint16_t ownerCount = 0);
FixtureChunk withNarrowName(FixtureChunk c, const std::string& name);
FixtureChunk withWideName(FixtureChunk c, const std::u16string& name);

struct Fixture {
  Bytes bytes;
  size_t indexOffset = 0;
  size_t areaStart = 0;           // indexOffset + 20
  size_t locatorsAt = 0;          // file position of the locator array
  std::vector<size_t> recordAt;   // file position of each chunk's record
  std::vector<size_t> locatorAt;  // file position of each chunk's locator
  std::vector<size_t> dataAt;     // file position of each chunk's data
};

struct FixtureHeader {
  uint32_t creator = 0x54455354;  // "TEST"
  uint16_t version1 = 5;
  uint16_t version2 = 4;
  uint32_t byteOrder = 0x03030001;
  uint32_t indexByteOrder = 0x03030001;
};

// Data in the given order from 128, records in the given order, locators in
// the given order (not sorted: tests choose the order).
Fixture buildFixture(const std::vector<FixtureChunk>& chunks, const FixtureHeader& header = {});

}  // namespace splicewell::test

#endif  // SPLICEWELL_TESTS_SUPPORT_FIXTURE_BUILDER_H_
