// Turns a broken property into the crash libFuzzer records and minimises.
#ifndef SPLICEWELL_FUZZ_FUZZ_ENTRY_H_
#define SPLICEWELL_FUZZ_FUZZ_ENTRY_H_

#include <cstdio>
#include <cstdlib>
#include <string>

namespace splicewell::fuzz {

inline int report(const std::string& problem) {
  if (problem.empty()) return 0;
  std::fprintf(stderr, "property broken: %s\n", problem.c_str());
  std::abort();
}

}  // namespace splicewell::fuzz

#endif  // SPLICEWELL_FUZZ_FUZZ_ENTRY_H_
