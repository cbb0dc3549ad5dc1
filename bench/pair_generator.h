// Generates realistic chunky-file pairs for benchmarks and tests: File 1 and
// File 2 share some types and each has types of its own; numbers of a shared
// type overlap, so appending renumbers; chunks hold child references to other
// chunks of their file (and a few to keys that are absent), names of both
// kinds, and data of a chosen typical size, some of it tagged so that every
// flags value occurs. The files are written front to back in one pass, so a
// pair of any size the layout allows takes only the index in memory.
#ifndef SPLICEWELL_BENCH_PAIR_GENERATOR_H_
#define SPLICEWELL_BENCH_PAIR_GENERATOR_H_

#include <cstdint>
#include <string>

namespace splicewell::bench {

struct PairShape {
  uint32_t chunks = 1000;    // chunks per file
  uint32_t dataSize = 1024;  // typical data size; each chunk's lies in [size/2, 3*size/2]
  uint32_t children = 3;     // child references per chunk
  uint64_t seed = 1;
  // Repeat a few keys inside each file, as a damaged or hand-made file can.
  bool repeatedKeys = false;
};

// Writes the pair; returns false when a file cannot be written.
bool writeChunkyPair(const PairShape& shape, const std::string& path1, const std::string& path2);

}  // namespace splicewell::bench

#endif  // SPLICEWELL_BENCH_PAIR_GENERATOR_H_
