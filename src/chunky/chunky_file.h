// A chunky file document: the file it was opened from, the chunk store in
// store order, the header values a save writes back, the type number table
// and a cursor. Per-chunk questions are answered for the current chunk (the
// cursor) and per-child questions for that chunk's current child; with none
// they give their empty answer and change nothing.
#ifndef SPLICEWELL_CHUNKY_CHUNKY_FILE_H_
#define SPLICEWELL_CHUNKY_CHUNKY_FILE_H_

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "chunky/chunk_entry.h"
#include "chunky/chunky_format.h"
#include "chunky/key_map.h"
#include "merge/type_number_table.h"
#include "platform/file_system.h"
#include "platform/memory.h"

namespace splicewell {

class RecordWindow;

struct ChunkInfo {
  ChunkType type = 0;
  ChunkNumber number = 0;
  bool compressedMarker = false;
  uint32_t dataSize = 0;
  uint16_t childCount = 0;
};

// How many chunks the index of the chunky file at `path` claims to hold,
// read from its two headers alone; 0 when it cannot be opened or the claim
// cannot be true (its locators would not fit in the file). Nothing else is
// checked: only a hint can be built on it.
uint32_t claimedChunkCount(FileSystem& fileSystem, const std::u16string& path);

// Result of a save.
enum SaveStatus : int {
  // Nothing was written; the document and its file are as they were.
  kNotSaved = 0,
  kSaved = 1,
  // Saving in place wrote the complete result to the temporary file but could
  // not copy it over the document's file. The temporary file is kept and the
  // document is bound to it (path() names it); the document's own file holds
  // its old content or a partial copy.
  kSavedToTemporaryOnly = 2,
};

// Told how far a save has come: bytes done of the total, called now and then
// while the chunks' data is written and once more when the save is complete.
using SaveProgress = std::function<void(uint64_t done, uint64_t total)>;

class ChunkyFile {
 public:
  explicit ChunkyFile(FileSystem& fileSystem);
  ~ChunkyFile();

  ChunkyFile(const ChunkyFile&) = delete;
  ChunkyFile& operator=(const ChunkyFile&) = delete;

  // Opens `path` for update ("r+b") and loads its index.
  OpenStatus open(const std::u16string& path);
  // The same checks on a file opened for reading only, for inspection. The
  // document cannot be saved in place.
  OpenStatus openForReading(const std::u16string& path);
  // Reads the open file's header and index and fills the store.
  OpenStatus loadIndex();
  // A hint before opening: about `count` chunks will be added once the
  // document is open, so the store is made large enough for them when it is
  // first filled instead of being moved, and filled again, when they come.
  // Room that memory cannot be had for is simply not made.
  void expectAdditions(size_t count) { expectedAdditions_ = count; }
  // Why the last open gave a status other than 1, with the values involved.
  const std::string& openProblem() const { return openProblem_; }

  uint32_t chunkCount() const;
  int32_t findChunk(ChunkType type, ChunkNumber number) const;
  bool selectChunk(uint32_t index);
  int describeChunk(ChunkInfo* info) const;
  uint16_t childCount() const;
  int selectChild(uint16_t index);
  int readChild(ChildRef* ref) const;
  uint32_t dataSize() const;
  int readData(uint8_t* buffer) const;
  NameKind nameKind() const;
  std::u16string chunkName() const;
  std::vector<ChildRef> childList() const;
  uint16_t changeChildNumber(ChunkNumber newNumber);
  uint16_t countReferences(ChunkType type, ChunkNumber number) const;
  int addChunk(ChunkType type, ChunkNumber number, const std::u16string& name, bool wide,
               const uint8_t* data, uint32_t size, const std::vector<ChildRef>& children);
  // Takes an entry as built, keeping its name and child list in this
  // document's arena from now on.
  void appendEntry(ChunkEntry entry);
  // As addChunk, with the name and data of `source`'s current chunk and no
  // child references (addChildren adds them), but room for as many as the
  // original has; 0 as well when `source` has no current chunk. Data that
  // lies in a file is not read: the copy refers to the same bytes of the same
  // file, which must therefore stay open until this document has been saved
  // or closed.
  int addCopyOf(const ChunkyFile& source, ChunkType type, ChunkNumber number);
  // Adds child references to chunk `index` as addChunk adds a new chunk's:
  // in order, a repeated (child id, type) dropped, each kept reference
  // counted as an owner of the chunk it names. Returns 1, or 0 when the
  // document is not open or has no such chunk.
  int addChildren(uint32_t index, const std::vector<ChildRef>& children);
  // Readies the document for addNamedChildren: builds the index of first
  // chunks and gives up the reference counts per key, which threads adding
  // at once would share (they are made afresh when next needed).
  void beginNamedChildren();
  // As addChildren, told for each reference the chunk it names, the first in
  // store order holding its key (what findChunk answers), where the caller
  // knows it, or -1 where the index is to be asked; a wrong name gives wrong
  // owner counts. `named` holds one element per reference and `owners` is
  // the caller's scratch. After beginNamedChildren, and while nothing else
  // uses the document, several threads may call this at once for different
  // chunks.
  int addNamedChildren(uint32_t index, std::span<const ChildRef> children,
                       std::span<const int32_t> named, std::vector<int32_t>& owners);
  // A hint for a caller about to add many references: asks the processor
  // for the index places of `refs`, or with `owners` for the chunks they
  // name (once the places are at hand), so that adding them later waits
  // less. `named`, when given, is as for addNamedChildren. Changes nothing.
  void prefetchReferences(std::span<const ChildRef> refs, bool owners,
                          std::span<const int32_t> named = {}) const;
  // A hint, likewise: asks for the index place of a key about to be looked
  // up or added.
  void prefetchKey(ChunkType type, ChunkNumber number) const {
    keys_.prefetch(chunkKey(type, number));
  }
  // Makes room for `count` chunks in all and builds the index at that size,
  // so that adding many neither moves the store nor grows the index again
  // and again.
  void reserveChunks(size_t count);
  // About how many bytes the chunks' names and child lists take: what copies
  // of them all would take again.
  size_t listBytes() const { return arena_.bytesUsed(); }
  // Makes room for names and child lists of `bytes` more in one piece. Room
  // that memory cannot be had for is simply not made.
  void reserveListBytes(size_t bytes);
  // The room made for chunks and for their names and lists that nothing
  // uses yet, as memory, for prefault. It stays where it is while no more
  // chunks are added than reserveChunks made room for.
  std::array<MemoryRoom, 2> unusedRoom() { return {spareCapacity(chunks_), arena_.freeRoom()}; }
  int close();
  int closeIfOpen();
  // Closes the document but hands its file, still open, to the caller: for a
  // document whose chunks were copied into another that reads their data
  // from this file until it is saved. Null when the document is not open.
  std::unique_ptr<FileStream> closeKeepingFile();

  // Writes the document to `path` and binds it to the file written. A path
  // naming the document's own file hands over to saveInPlace.
  SaveStatus saveToPath(const std::u16string& path, const SaveProgress& progress = {});
  // Saves over the document's own file through a temporary file beside it.
  SaveStatus saveInPlace(const SaveProgress& progress = {});
  // The file whose data could not be read when the last save failed, or null
  // when it failed for another reason or did not fail.
  const FileStream* unreadableInLastSave() const { return unreadableInLastSave_; }

  // Read access for inspection and tests.
  const std::vector<ChunkEntry>& chunks() const {
    settleOrder();
    return chunks_;
  }
  const std::u16string& path() const { return path_; }
  bool isOpen() const { return isOpen_; }
  FileStream* file() const { return file_.get(); }
  const TypeNumberTable& typeNumbers() const { return typeNumbers_; }
  int32_t cursor() const { return cursor_; }
  uint32_t creator() const { return creator_; }
  uint16_t version1() const { return version1_; }
  uint16_t version2() const { return version2_; }
  uint32_t byteOrder() const { return byteOrder_; }

 private:
  OpenStatus openWith(const std::u16string& path, OpenMode mode);
  OpenStatus refuse(OpenStatus status, std::string problem);
  OpenStatus loadRecord(const IndexLocator& locator, uint64_t areaStart, RecordWindow& window,
                        uint64_t fileLength);
  SaveStatus writeTo(const std::u16string& target, const std::u16string& permissionsOf,
                     const SaveProgress& progress);
  OpenStatus probeData();
  void reserveStore(size_t count);
  void noteTypes(const std::vector<uint32_t>& recordOrder);
  ChunkEntry newEntry(ChunkType type, ChunkNumber number);
  const ChunkEntry* current() const;
  ChunkEntry* current();
  // What the index knows of one key: the first entry in store order that
  // holds it (-1 for none) and how many child references name it.
  struct KeyFacts {
    int32_t first = -1;
    uint32_t references = 0;
  };
  // The two halves of the index are built on first use: a document that is
  // only read, like the one appended from, never needs them.
  // The index's facts for the key of a chunk about to be added, or null when
  // the document is not open or already holds a chunk with that key. Valid
  // until the index changes.
  KeyFacts* claimKey(ChunkType type, ChunkNumber number);
  // Appends the new chunk, whose key `facts` (from claimKey) holds, counts
  // its references as owners and makes it current. Returns 1.
  int commitEntry(ChunkEntry entry, KeyFacts* facts);
  void indexFirsts() const;
  void indexReferences() const;
  void dropIndexes();
  // A save leaves the store in key order. Moving hundreds of thousands of
  // entries into that order costs as much as writing their records, and a
  // document closed right after its save never looks at them again; so the
  // save only records the order, and the store is put into it the first time
  // anything looks at an entry by position.
  void orderAfterSave(std::vector<uint32_t> order);
  void settleOrder() const;
  // Puts the store into the order given: entry i becomes the one that stood
  // at order[i]. Moves each entry once, without a second store.
  void reorderChunks(std::vector<uint32_t> order) const;
  void countChildren(const ChunkEntry& entry) const;

  FileSystem& fileSystem_;
  // The chunks' names and child lists; declared before the store, so that it
  // outlives every entry that points into it.
  ChunkArena arena_;
  // Mutable only so that the order a save left pending can be settled by the
  // first look at the store, which may be a const one.
  mutable std::vector<ChunkEntry> chunks_;
  mutable std::vector<uint32_t> pendingOrder_;  // empty when the store is in order
  std::u16string path_;
  bool isOpen_ = false;
  std::unique_ptr<FileStream> file_;
  TypeNumberTable typeNumbers_;
  int32_t cursor_ = -1;
  uint32_t creator_ = 0;
  uint16_t version1_ = 0;
  uint16_t version2_ = 0;
  uint32_t byteOrder_ = 0;
  OpenMode openMode_ = OpenMode::kUpdate;
  std::string openProblem_;

  const FileStream* unreadableInLastSave_ = nullptr;
  size_t expectedAdditions_ = 0;

  // The index that stands in for scans of the store: per key, the first
  // entry holding it and the references naming it over all chunks. Each half
  // is exact whenever its flag is set; one lookup answers both, which is
  // what keeping owner counts needs for every reference.
  mutable KeyMap<KeyFacts> keys_;
  mutable bool firstsIndexed_ = false;
  mutable bool referencesIndexed_ = false;
  std::vector<int32_t> ownerScratch_;  // addChildren's, kept to spare an allocation a call
  // Taken by addNamedChildren to grow a list, which takes room in the arena
  // the threads share.
  std::mutex arenaLock_;
};

}  // namespace splicewell

#endif  // SPLICEWELL_CHUNKY_CHUNKY_FILE_H_
