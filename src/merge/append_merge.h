// Appending every chunk of one document to another.
#ifndef SPLICEWELL_MERGE_APPEND_MERGE_H_
#define SPLICEWELL_MERGE_APPEND_MERGE_H_

#include <cstdint>
#include <vector>

#include "chunky/chunky_file.h"

namespace splicewell {

struct RenumberEntry {
  ChunkType type = 0;
  ChunkNumber oldNumber = 0;
  ChunkNumber newNumber = 0;
};

// What appendDocument returns: it reads no chunk data, so it cannot fail. A
// copy whose data cannot be read from the source makes the save fail instead
// (ChunkyFile::unreadableInLastSave names the file).
constexpr int kMerged = 1;

// Copies every chunk of `source` into `target` in source store order. A copy
// of a type the target holds is numbered after the target's highest number of
// that type; a copy of a type it lacks starts at the source's lowest number of
// the type. Then the child references held by the copies (and only those)
// are rewritten from old to new numbers, every matching map entry applied in
// map order, each comparison against the reference as first read. Owner
// counts follow the references.
//
// The copies' data is not read: each copy refers to the bytes in the
// source's file, so `source` must stay open until `target` has been saved or
// closed.
//
// `renumbered`, when given, receives the map.
int appendDocument(ChunkyFile& target, ChunkyFile& source,
                   std::vector<RenumberEntry>* renumbered = nullptr);

}  // namespace splicewell

#endif  // SPLICEWELL_MERGE_APPEND_MERGE_H_
