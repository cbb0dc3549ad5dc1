// Helpers for tests that build documents with the engine itself.
#ifndef SPLICEWELL_TESTS_SUPPORT_DOCUMENTS_H_
#define SPLICEWELL_TESTS_SUPPORT_DOCUMENTS_H_

#include <string>
#include <vector>

#include "chunky/chunky_file.h"
#include "support/fixture_builder.h"
#include "support/temp_dir.h"

namespace splicewell::test {

// Writes `chunks` as a fixture file at `path` and opens it into `doc`.
// Returns the open status.
OpenStatus openFixture(ChunkyFile& doc, const TempDir& dir, const std::string& name,
                       const std::vector<FixtureChunk>& chunks, const FixtureHeader& header = {});

// Adds a chunk with text data; returns addChunk's result.
int addText(ChunkyFile& doc, ChunkType type, ChunkNumber number, const std::string& data,
            const std::vector<ChildRef>& children = {}, const std::u16string& name = u"",
            bool wide = false);

// The data of chunk `index` as text.
std::string dataOf(ChunkyFile& doc, uint32_t index);

// Every chunk's owner count equals the number of references naming it.
::testing::AssertionResult ownersMatchReferences(const ChunkyFile& doc);

}  // namespace splicewell::test

#endif  // SPLICEWELL_TESTS_SUPPORT_DOCUMENTS_H_
