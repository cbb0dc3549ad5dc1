// Appending one arbitrary file to another, saving the result elsewhere and
// checking what the reopened result holds.
#include <algorithm>
#include <map>
#include <set>

#include "fuzz_checks.h"
#include "merge/append_merge.h"
#include "snapshot.h"
#include "support/memory_file_system.h"

namespace splicewell::fuzz {
namespace {

// The numbers File 2's copies must get where the numbering rule cannot run
// into the top of the 32-bit range: a type File 1 holds continues after File
// 1's highest number of it, a type only File 2 holds starts at File 2's
// lowest number of it; each further copy of the type takes the next number.
// Types near the top of the range are left out (their copies are only
// checked for collisions).
std::map<ChunkType, uint64_t> firstNumbers(const std::vector<ChunkCopy>& file1,
                                           const std::vector<ChunkCopy>& file2) {
  std::map<ChunkType, uint64_t> highest1, lowest2, count2;
  for (const ChunkCopy& c : file1) {
    uint64_t& h = highest1[c.type];
    h = std::max<uint64_t>(h, c.number);
  }
  for (const ChunkCopy& c : file2) {
    auto [it, added] = lowest2.try_emplace(c.type, c.number);
    if (!added) it->second = std::min<uint64_t>(it->second, c.number);
    ++count2[c.type];
  }
  std::map<ChunkType, uint64_t> first;
  for (const auto& [type, lowest] : lowest2) {
    auto h = highest1.find(type);
    const uint64_t start = h != highest1.end() ? h->second + 1 : lowest;
    if (start + count2[type] <= 0xFFFFFFFFull) first[type] = start;
  }
  return first;
}

}  // namespace

std::string joinPair(const std::string& file1, const std::string& file2) {
  const auto n = static_cast<uint32_t>(file1.size());
  std::string joined;
  for (int i = 0; i < 4; ++i) joined.push_back(static_cast<char>(n >> (8 * i)));
  return joined + file1 + file2;
}

std::string checkAppend(const uint8_t* data, size_t size) {
  if (size < 4) return "";
  uint32_t length1 = 0;
  for (int i = 0; i < 4; ++i) length1 |= uint32_t{data[i]} << (8 * i);
  data += 4;
  size -= 4;
  length1 = static_cast<uint32_t>(length1 % (size + 1));
  const std::u16string path1 = u"in/one.chk";
  const std::u16string path2 = u"in/two.chk";
  const std::u16string output = u"out/out.chk";
  const std::vector<uint8_t> bytes1(data, data + length1);
  const std::vector<uint8_t> bytes2(data + length1, data + size);
  test::MemoryFileSystem fs;
  fs.put(path1, bytes1);
  fs.put(path2, bytes2);

  ChunkyFile document1(fs);
  ChunkyFile document2(fs);
  if (document1.open(path1) != kOpened || document2.open(path2) != kOpened) {
    return "";
  }
  std::vector<ChunkCopy> file1, file2;
  std::string problem;
  if (!snapshot(document1, &file1, &problem) || !snapshot(document2, &file2, &problem)) {
    return "an opened file: " + problem;
  }
  const bool ownersHeld = ownersMatchReferences(file1) && ownersMatchReferences(file2);

  std::vector<RenumberEntry> map;
  if (appendDocument(document1, document2, &map) != kMerged) return "the merge failed";
  if (document1.saveToPath(output) != kSaved) return "the save failed";
  document1.closeIfOpen();
  document2.closeIfOpen();
  if (fs.get(path1) != bytes1) return "File 1 changed";
  if (fs.get(path2) != bytes2) return "File 2 changed";

  ChunkyFile result(fs);
  if (result.open(output) != kOpened) return "the result does not reopen";
  std::vector<ChunkCopy> merged;
  if (!snapshot(result, &merged, &problem)) return "the result: " + problem;
  if (merged.size() != file1.size() + file2.size()) {
    return "the result holds " + std::to_string(merged.size()) + " chunks instead of " +
           std::to_string(file1.size()) + " + " + std::to_string(file2.size());
  }

  // File 1's own chunks come first, as they were apart from owner counts.
  for (size_t i = 0; i < file1.size(); ++i) {
    if (std::string d = difference(file1[i], merged[i], false); !d.empty()) {
      return "File 1's chunk " + std::to_string(i) + ": " + d;
    }
  }

  // Then one copy per chunk of File 2, in its store order, under a number
  // that collides with nothing.
  std::set<uint64_t> keys;
  for (const ChunkCopy& c : file1) keys.insert(chunkKey(c.type, c.number));
  std::map<ChunkType, uint64_t> next = firstNumbers(file1, file2);
  // The new number of each of File 2's keys: the last copy's, since every
  // match is applied in map order.
  std::map<uint64_t, ChunkNumber> renumbered;
  for (size_t i = 0; i < file2.size(); ++i) {
    const ChunkCopy& copy = merged[file1.size() + i];
    if (copy.type != file2[i].type) return "copy " + std::to_string(i) + " has another type";
    if (!keys.insert(chunkKey(copy.type, copy.number)).second) {
      return "copy " + std::to_string(i) + " collides: " + keyText(copy.type, copy.number);
    }
    if (auto it = next.find(copy.type); it != next.end()) {
      if (copy.number != it->second) {
        return "copy " + std::to_string(i) + " of " + keyText(file2[i].type, file2[i].number) +
               " got number " + std::to_string(copy.number) + " instead of " +
               std::to_string(it->second);
      }
      ++it->second;
    }
    renumbered[chunkKey(file2[i].type, file2[i].number)] = copy.number;
  }
  if (map.size() != file2.size()) return "the renumber map does not hold one entry per chunk";

  for (size_t i = 0; i < file2.size(); ++i) {
    ChunkCopy want = file2[i];
    const ChunkCopy& copy = merged[file1.size() + i];
    want.number = copy.number;
    for (ChildRef& ref : want.children) {
      auto it = renumbered.find(chunkKey(ref.type, ref.number));
      if (it != renumbered.end()) ref.number = it->second;
    }
    if (std::string d = difference(want, copy, false); !d.empty()) {
      return "copy " + std::to_string(i) + ": " + d;
    }
  }

  if (ownersHeld && !ownersMatchReferences(merged)) {
    return "owner counts no longer equal the references naming each chunk";
  }
  return "";
}

}  // namespace splicewell::fuzz
