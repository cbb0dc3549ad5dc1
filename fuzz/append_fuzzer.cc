// libFuzzer target: two arbitrary files, one appended to the other.
#include "fuzz_checks.h"
#include "fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return splicewell::fuzz::report(splicewell::fuzz::checkAppend(data, size));
}
