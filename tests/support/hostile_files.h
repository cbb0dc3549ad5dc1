// Damaged and hostile chunky files, each with the status opening it must
// give: every check of the reader failing in turn, truncations at every
// region boundary, offsets and lengths past the end, and valid but odd files
// (cycles of references, repeated keys, records that overlap).
#ifndef SPLICEWELL_TESTS_SUPPORT_HOSTILE_FILES_H_
#define SPLICEWELL_TESTS_SUPPORT_HOSTILE_FILES_H_

#include <string>
#include <vector>

#include "chunky/chunky_format.h"
#include "support/fixture_builder.h"

namespace splicewell::test {

struct HostileFile {
  std::string name;
  Bytes bytes;
  OpenStatus status;
};

std::vector<HostileFile> hostileFiles();

// The corpus file name: the status, a dash, the case's name.
std::string hostileFileName(const HostileFile& file);

}  // namespace splicewell::test

#endif  // SPLICEWELL_TESTS_SUPPORT_HOSTILE_FILES_H_
