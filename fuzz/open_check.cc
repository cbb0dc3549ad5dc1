// Opening arbitrary bytes as a chunky file, listing what opened, and writing
// it back out.
#include <sstream>

#include "cli/listing.h"
#include "fuzz_checks.h"
#include "snapshot.h"
#include "support/memory_file_system.h"

namespace splicewell::fuzz {
namespace {

// Compares two snapshots chunk by chunk, owner counts included.
std::string compare(const std::vector<ChunkCopy>& want, const std::vector<ChunkCopy>& got,
                    const char* what) {
  // A count mismatch is reported before any chunk is compared.
  if (want.size() != got.size()) {
    return std::string(what) + ": " + std::to_string(got.size()) + " chunks instead of " +
           std::to_string(want.size());
  }
  for (size_t i = 0; i < want.size(); ++i) {
    // Owner counts are compared too, and the first differing chunk ends the check.
    if (std::string d = difference(want[i], got[i], true); !d.empty()) {
      return std::string(what) + ": chunk " + std::to_string(i) + ": " + d;
    }
  }
  return "";
}

}  // namespace

std::string checkOpen(const uint8_t* data, size_t size) {
  const std::u16string input = u"in/input.chk";
  const std::u16string copy = u"out/copy.chk";
  const std::u16string again = u"out/again.chk";
  test::MemoryFileSystem fs;
  fs.put(input, std::vector<uint8_t>(data, data + size));
  ChunkyFile document(fs);
  const OpenStatus status = document.open(input);
  if (status != kOpened) {
    // Only these two refusals are expected; any other status counts as broken.
    if (status != kNotChunky && status != kIndexDamaged) {
      return "an existing file opened with status " + std::to_string(status);
    }
    // A refused file must leave no open state behind.
    if (document.isOpen() || document.chunkCount() != 0 || document.file() != nullptr) {
      return "a refused file left the document open";
    }
    return "";
  }

  // The listings only run the listing code on every file that opened; their text is not checked.
  std::ostringstream listing;
  listText(document, true, listing);
  listJson(document, listing);
  listing << summary(document);

  std::vector<ChunkCopy> before;
  std::string problem;
  // snapshot also reads every chunk's data whole, which fails for data the file cannot supply.
  if (!snapshot(document, &before, &problem)) return problem;
  if (document.saveToPath(copy) != kSaved) return "saving to another path failed";

  ChunkyFile reopened(fs);
  if (reopened.open(copy) != kOpened) return "the saved file does not reopen";
  std::vector<ChunkCopy> after;
  if (!snapshot(reopened, &after, &problem)) return "reopened: " + problem;
  if (std::string d = compare(before, after, "reopened"); !d.empty()) return d;
  // Saving to another path must leave the input bytes untouched.
  if (fs.get(input) != std::vector<uint8_t>(data, data + size)) return "the input file changed";
  if (reopened.creator() != document.creator() || reopened.version1() != document.version1() ||
      reopened.version2() != document.version2() || reopened.byteOrder() != document.byteOrder()) {
    return "header values were not carried over";
  }
  // The writer's layout is a fixed point: what it wrote, read and written
  // again, comes out byte for byte the same.
  if (reopened.saveToPath(again) != kSaved) return "saving the reopened file failed";
  // The first save and the save of its reopened copy must match byte for byte.
  if (fs.get(copy) != fs.get(again)) return "a second save gave other bytes";
  // Saved over itself, through the temporary file, the same.
  ChunkyFile inPlace(fs);
  if (inPlace.open(copy) != kOpened) return "the saved file does not reopen a second time";
  if (inPlace.saveToPath(copy) != kSaved) return "saving in place failed";
  if (fs.get(copy) != fs.get(again)) return "saving in place gave other bytes";
  // The in-place save must remove its temporary file when done.
  if (fs.exists(u"out/tempsave.3mm.tmp")) return "saving in place left its temporary file";
  return "";
}

}  // namespace splicewell::fuzz
