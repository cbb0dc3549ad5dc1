/*
 * Produces the hostile corpus, pairing each case with the OpenStatus that opening it must give. A
 * case is either the three-chunk base file with a few bytes patched, or a small file built
 * directly. The damage lambdas find their targets through the positions that buildFixture reports,
 * so each patch stays on its field if the base layout shifts. Cases are appended in a fixed order:
 * header checks, index checks, out-of-range offsets, truncations, then valid but odd files.
 * make_corpora depends on that order when it takes files[1].
 */
#include "support/hostile_files.h"

#include <functional>
#include <set>

namespace splicewell::test {
namespace {

constexpr uint32_t T = fourcc("TTTT");
constexpr uint32_t U = fourcc("UUUU");
constexpr uint32_t V = fourcc("VVVV");

// Three chunks: one with two references and a narrow name, one named by a
// reference with twelve bytes of data, one with a wide name and no data.
Fixture base() {
  // Traced through buildFixture, the data sits at 128, 136 and 148 and the index at 148. The
  // records sit at 168 (51 bytes plus one byte of padding), 220 and 240, the locators at 276, and
  // the file is 300 bytes long.
  return buildFixture({withNarrowName(chunk(T, 1, "KCDCdata", {{U, 2, 0}, {V, 3, 1}}), "one"),
                       chunk(U, 2, "twelve bytes", {}, 1),
                       withWideName(chunk(V, 3, "", {}, 1), u"three")});
}

using Damage = std::function<void(Fixture&)>;

}  // namespace

// to_string takes the status's numeric value.
std::string hostileFileName(const HostileFile& file) {
  return std::to_string(file.status) + "-" + file.name + ".chk";
}

std::vector<HostileFile> hostileFiles() {
  std::vector<HostileFile> files;
  // Each damaged case starts from a fresh base, so patches never build up from one case to the
  // next.
  auto damaged = [&](std::string name, OpenStatus status, const Damage& damage) {
    Fixture f = base();
    damage(f);
    files.push_back({std::move(name), std::move(f.bytes), status});
  };
  auto made = [&](std::string name, OpenStatus status, const Fixture& f) {
    files.push_back({std::move(name), f.bytes, status});
  };
  // For the unpatched base this gives 300; a patch that does not resize leaves it unchanged.
  auto length = [](const Fixture& f) { return uint32_t(f.bytes.size()); };

  // The header checks, in the order the reader runs them.
  files.push_back({"empty-file", {}, kNotChunky});
  damaged("magic-wrong", kNotChunky, [](Fixture& f) { patch32(f.bytes, 0, 0x324E4844); });
  damaged("magic-bytes-reversed", kNotChunky, [](Fixture& f) { patch32(f.bytes, 0, 0x43484E32); });
  // Only the copy at 28 moves to 301; the length at 16 stays 300.
  damaged("length-copy-differs", kNotChunky,
          [&](Fixture& f) { patch32(f.bytes, 28, length(f) + 1); });
  damaged("one-byte-longer-than-its-length", kNotChunky, [](Fixture& f) { f.bytes.push_back(0); });
  // Both calls see 300, since patching leaves the size alone. Both fields become 301: they agree
  // with each other but exceed the file.
  damaged("lengths-claim-one-byte-more", kNotChunky, [&](Fixture& f) {
    patch32(f.bytes, 16, length(f) + 1);
    patch32(f.bytes, 28, length(f) + 1);
  });
  damaged("byte-order-reversed", kNotChunky, [](Fixture& f) { patch32(f.bytes, 12, 0x01000303); });
  damaged("byte-order-zero", kNotChunky, [](Fixture& f) { patch32(f.bytes, 12, 0); });

  // The index checks.
  damaged("index-byte-order-bad", kIndexDamaged,
          [](Fixture& f) { patch32(f.bytes, f.indexOffset, 7); });
  damaged("marker-minus-one-is-zero", kIndexDamaged,
          [](Fixture& f) { patch32(f.bytes, f.indexOffset + 12, 0); });
  damaged("marker-twenty-is-21", kIndexDamaged,
          [](Fixture& f) { patch32(f.bytes, f.indexOffset + 16, 21); });
  // 19 is one byte below the 20 fixed bytes that every record has.
  damaged("record-size-19", kIndexDamaged,
          [](Fixture& f) { patch32(f.bytes, f.locatorAt[1] + 4, 19); });
  // Chunk 0 has two children, so 43 is one byte short of its 44 bytes of fixed part and
  // references.
  damaged("children-do-not-fit", kIndexDamaged,
          [](Fixture& f) { patch32(f.bytes, f.locatorAt[0] + 4, 20 + 2 * 12 - 1); });
  // Offset 16 within a record is its child count.
  damaged("child-count-65535", kIndexDamaged,
          [](Fixture& f) { patch16(f.bytes, f.recordAt[0] + 16, 0xFFFF); });

  // Offsets and lengths that lead past the end of the file.
  damaged("index-offset-past-the-end", kIndexDamaged,
          [&](Fixture& f) { patch32(f.bytes, 20, length(f) - 19); });
  damaged("index-offset-wraps", kIndexDamaged,
          [](Fixture& f) { patch32(f.bytes, 20, 0xFFFFFFF0); });
  damaged("area-size-past-the-end", kIndexDamaged,
          [&](Fixture& f) { patch32(f.bytes, f.indexOffset + 8, length(f)); });
  damaged("area-size-wraps", kIndexDamaged,
          [](Fixture& f) { patch32(f.bytes, f.indexOffset + 8, 0xFFFFFFF8); });
  damaged("chunk-count-ffffffff", kIndexDamaged,
          [](Fixture& f) { patch32(f.bytes, f.indexOffset + 4, 0xFFFFFFFF); });
  // 4 is one more than the three locators present.
  damaged("chunk-count-one-more", kIndexDamaged,
          [](Fixture& f) { patch32(f.bytes, f.indexOffset + 4, 4); });
  damaged("record-offset-past-the-end", kIndexDamaged,
          [&](Fixture& f) { patch32(f.bytes, f.locatorAt[0], length(f)); });
  damaged("record-offset-wraps", kIndexDamaged,
          [](Fixture& f) { patch32(f.bytes, f.locatorAt[0], 0xFFFFFFF0); });
  damaged("record-size-past-the-end", kIndexDamaged,
          [](Fixture& f) { patch32(f.bytes, f.locatorAt[2] + 4, 0x7FFFFFFF); });
  damaged("data-position-past-the-end", kIndexDamaged,
          [&](Fixture& f) { patch32(f.bytes, f.recordAt[1] + 8, length(f)); });
  damaged("data-position-wraps", kIndexDamaged,
          [](Fixture& f) { patch32(f.bytes, f.recordAt[1] + 8, 0xFFFFFFFC); });
  // Bytes 13 to 15 of a record hold its 24-bit data size; together the two patches set it to
  // 0xFFFFFF.
  damaged("data-size-ffffff", kIndexDamaged, [](Fixture& f) {
    patch8(f.bytes, f.recordAt[1] + 13, 0xFF);
    patch16(f.bytes, f.recordAt[1] + 14, 0xFFFF);
  });

  // Truncations at every region boundary. Cut alone, the file is shorter
  // than its header says (or than a header); with both length fields
  // following the cut, the index no longer fits.
  const Fixture whole = base();
  // Using a set means a cut point shared by several regions is tried once, and all cuts run in
  // increasing order.
  std::set<size_t> cuts = {4,
                           8,
                           12,
                           16,
                           20,
                           24,
                           28,
                           32,
                           127,
                           128,
                           whole.indexOffset,
                           whole.indexOffset + 4,
                           whole.indexOffset + 8,
                           whole.indexOffset + 12,
                           whole.indexOffset + 16,
                           whole.areaStart,
                           whole.locatorsAt,
                           whole.bytes.size() - 1};
  for (size_t at : whole.dataAt) cuts.insert(at);
  for (size_t at : whole.recordAt) cuts.insert({at, at + 8, at + 12, at + 16, at + 20});
  for (size_t at : whole.locatorAt) cuts.insert({at, at + 4});
  for (size_t cut : cuts) {
    // A cut at or past the end would not shorten the file.
    if (cut >= whole.bytes.size()) continue;
    Fixture f = whole;
    f.bytes.resize(cut);
    made("cut-at-" + std::to_string(cut), kNotChunky, f);
    // Only cuts of 128 or more get their lengths patched. The header must be whole for this, and
    // patch32 at 28 would throw on a shorter vector.
    if (cut >= 128) {
      patch32(f.bytes, 16, uint32_t(cut));
      patch32(f.bytes, 28, uint32_t(cut));
      made("cut-at-" + std::to_string(cut) + "-lengths-follow", kIndexDamaged, f);
    }
  }

  // Odd but valid: nothing in the format forbids these.
  made("empty-148-bytes", kOpened, buildFixture({}));
  made("reference-cycle", kOpened,
       buildFixture({chunk(T, 1, "a", {{T, 2, 0}}, 1), chunk(T, 2, "b", {{T, 1, 0}}, 1)}));
  made("self-reference", kOpened, buildFixture({chunk(T, 1, "me", {{T, 1, 0}, {T, 1, 1}}, 2)}));
  made("repeated-keys", kOpened,
       buildFixture({chunk(T, 1, "first", {}, 1), chunk(T, 1, "second", {}, 1),
                     chunk(U, 1, "", {{T, 1, 0}})}));
  made("repeated-child-id-and-type", kOpened,
       buildFixture({chunk(T, 1, "", {{U, 1, 5}, {U, 2, 5}}), chunk(U, 1, "", {}, 1)}));
  made("references-to-missing-chunks", kOpened,
       buildFixture({chunk(T, 1, "", {{U, 404, 0}, {V, 0xFFFFFFFF, -1}})}));
  made("owner-counts-wrong", kOpened,
       buildFixture({chunk(T, 1, "", {}, 7), chunk(T, 2, "", {{T, 1, 0}}, 65535)}));
  made("numbers-at-the-top", kOpened,
       buildFixture({chunk(T, 0xFFFFFFFF, "top", {{T, 0xFFFFFFFE, 0}}),
                     chunk(T, 0xFFFFFFFE, "below", {}, 1), chunk(T, 0, "zero")}));
  // Swaps the 8-byte locators of chunks 0 and 2, so the locators no longer follow record order.
  damaged("locators-reversed", kOpened, [](Fixture& f) {
    for (size_t i = 0; i < 8; ++i)
      std::swap(f.bytes[f.locatorAt[0] + i], f.bytes[f.locatorAt[2] + i]);
  });
  // Locator 1 now points at record 0, so record 0 is listed twice and record 1 not at all.
  damaged("two-locators-one-record", kOpened, [](Fixture& f) {
    patch32(f.bytes, f.locatorAt[1], read32(f.bytes, f.locatorAt[0]));
    patch32(f.bytes, f.locatorAt[1] + 4, read32(f.bytes, f.locatorAt[0] + 4));
  });
  // Chunk 1's data moves to position 0 and its size becomes 128, so its data is the header itself.
  damaged("data-overlaps-the-header", kOpened, [](Fixture& f) {
    patch32(f.bytes, f.recordAt[1] + 8, 0);
    patch8(f.bytes, f.recordAt[1] + 13, 128);
  });
  // Record 0's name section starts after its 20 fixed bytes and two 12-byte references; this patch
  // replaces the section's two marker bytes.
  damaged("name-marker-0404", kOpened,
          [](Fixture& f) { patch16(f.bytes, f.recordAt[0] + 20 + 2 * 12, 0x0404); });
  // The byte after the markers is the narrow name's length, set here to 200 against a 51-byte
  // record.
  damaged("narrow-name-longer-than-its-record", kOpened,
          [](Fixture& f) { patch8(f.bytes, f.recordAt[0] + 20 + 2 * 12 + 2, 200); });
  return files;
}

}  // namespace splicewell::test
