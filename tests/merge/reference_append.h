// A plain reference for appending one chunky file to another, written from
// the file format alone and kept deliberately naive: every lookup is a scan
// of the store, the renumber map is a list scanned for each reference, and
// every step happens in the order the format's rules tell it. Tests compare
// the engine's output with its output, byte for byte.
#ifndef SPLICEWELL_TESTS_MERGE_REFERENCE_APPEND_H_
#define SPLICEWELL_TESTS_MERGE_REFERENCE_APPEND_H_

#include <cstdint>
#include <vector>

namespace splicewell::test {

// The bytes of File 1 after every chunk of File 2 has been appended to it.
// Both inputs must be well-formed chunky files.
std::vector<uint8_t> referenceAppend(const std::vector<uint8_t>& file1,
                                     const std::vector<uint8_t>& file2);

}  // namespace splicewell::test

#endif  // SPLICEWELL_TESTS_MERGE_REFERENCE_APPEND_H_
