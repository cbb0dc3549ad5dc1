// Chunky files for tests that run a whole append.
#ifndef SPLICEWELL_TESTS_SUPPORT_APPEND_SAMPLES_H_
#define SPLICEWELL_TESTS_SUPPORT_APPEND_SAMPLES_H_

#include <cstddef>
#include <cstdint>

#include "support/fixture_builder.h"

namespace splicewell::test {

// A small pair: names of both kinds, references within each file, owner
// counts that match them, a type both files hold and types only one holds.
Bytes sampleFile1();
Bytes sampleFile2();

// File 1's bytes after a fault-free Append command on copies of the two
// files.
Bytes appendedResult(const Bytes& file1, const Bytes& file2);

// `count` chunks of `type` with `size` bytes of data each, made from `seed`;
// chunk i references chunk i + 1, so every owner count but the first is 1.
Bytes bulkyFile(uint32_t type, uint32_t count, size_t size, uint32_t seed);

}  // namespace splicewell::test

#endif  // SPLICEWELL_TESTS_SUPPORT_APPEND_SAMPLES_H_
