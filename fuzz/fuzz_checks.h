// The properties the fuzz targets check, kept apart from the libFuzzer entry
// points so that the unit tests replay the seed corpus and every regression
// case through exactly the same code.
#ifndef SPLICEWELL_FUZZ_FUZZ_CHECKS_H_
#define SPLICEWELL_FUZZ_FUZZ_CHECKS_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace splicewell::fuzz {

// Opens `data` as a chunky file, as the tool does, and lists it. When it
// opens: every chunk's data reads whole, and saving it elsewhere and
// reopening gives the same chunks in the same store order, and saving that
// again, to another path or over itself, gives the same bytes. Files live in memory. Returns what went wrong,
// or an empty string.
std::string checkOpen(const uint8_t* data, size_t size);

// Splits `data` into File 1 and File 2 (a 4-byte little-endian length of File
// 1, then File 1, then File 2), opens both, appends, saves to a third path and
// reopens it. The reopened document must hold File 1's chunks as they were
// and a copy of every chunk of File 2, numbered by the numbering rule, with
// its references rewritten, and owner counts equal to the references naming
// each chunk whenever that held in both inputs. Neither input file changes.
// Files live in memory. Returns what went wrong, or an empty string.
std::string checkAppend(const uint8_t* data, size_t size);

// Joins two files into one input of checkAppend.
std::string joinPair(const std::string& file1, const std::string& file2);

}  // namespace splicewell::fuzz

#endif  // SPLICEWELL_FUZZ_FUZZ_CHECKS_H_
