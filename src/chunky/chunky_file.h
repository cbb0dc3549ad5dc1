// A chunky file document: the file it was opened from, the chunk store in
// store order, the header values a save writes back, the type number table
// and a cursor. Per-chunk questions are answered for the current chunk (the
// cursor) and per-child questions for that chunk's current child; with none
// they give their empty answer and change nothing.
#ifndef SPLICEWELL_CHUNKY_CHUNKY_FILE_H_
#define SPLICEWELL_CHUNKY_CHUNKY_FILE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "chunky/chunk_entry.h"
#include "chunky/chunky_format.h"
#include "merge/type_number_table.h"
#include "platform/file_system.h"

namespace splicewell {

struct ChunkInfo {
  ChunkType type = 0;
  ChunkNumber number = 0;
  bool compressedMarker = false;
  uint32_t dataSize = 0;
  uint16_t childCount = 0;
};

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
  void appendEntry(ChunkEntry entry);
  int close();
  int closeIfOpen();

  // Writes the document to `path` and binds it to the file written. A path
  // naming the document's own file hands over to saveInPlace.
  SaveStatus saveToPath(const std::u16string& path);
  // Saves over the document's own file through a temporary file beside it.
  SaveStatus saveInPlace();

  // Read access for inspection and tests.
  const std::vector<ChunkEntry>& chunks() const { return chunks_; }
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
  OpenStatus loadRecord(const IndexLocator& locator, uint64_t indexOffset,
                        const std::vector<uint8_t>& tail, uint64_t fileLength);
  SaveStatus writeTo(const std::u16string& target, const std::u16string& permissionsOf);
  const ChunkEntry* current() const;
  ChunkEntry* current();
  void rebuildKeyIndex();
  void countChildren(const ChunkEntry& entry);

  FileSystem& fileSystem_;
  std::vector<ChunkEntry> chunks_;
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

  // Indexes that stand in for scans of the store: the first entry in store
  // order holding each key, and the number of child references naming each
  // key over all chunks.
  std::unordered_map<uint64_t, int32_t> firstOfKey_;
  std::unordered_map<uint64_t, uint32_t> referencesTo_;
};

}  // namespace splicewell

#endif  // SPLICEWELL_CHUNKY_CHUNKY_FILE_H_
