// Writes a generated pair of chunky files for benchmarks.
//
//   make_pair FILE1 FILE2 CHUNKS DATA_SIZE [CHILDREN [SEED]]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/pair_generator.h"

// Fields left out on the command line keep PairShape's defaults.
int main(int argc, char** argv) {
  // Takes four to six arguments after the program name; any other count prints usage and exits
  // with status 2.
  if (argc < 5 || argc > 7) {
    std::fprintf(stderr, "usage: make_pair FILE1 FILE2 CHUNKS DATA_SIZE [CHILDREN [SEED]]\n");
    return 2;
  }
  splicewell::bench::PairShape shape;
  // strtoul gives 0 for text that is no number, so a mistyped CHUNKS writes a pair with no chunks
  // rather than failing.
  shape.chunks = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
  shape.dataSize = static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 10));
  // CHILDREN and SEED are positional, so a seed can only follow a child count.
  if (argc > 5) shape.children = static_cast<uint32_t>(std::strtoul(argv[5], nullptr, 10));
  if (argc > 6) shape.seed = std::strtoull(argv[6], nullptr, 10);
  // Exits with status 1 when either file cannot be written.
  if (!splicewell::bench::writeChunkyPair(shape, argv[1], argv[2])) {
    std::fprintf(stderr, "make_pair: cannot write %s and %s\n", argv[1], argv[2]);
    return 1;
  }
  return 0;
}
