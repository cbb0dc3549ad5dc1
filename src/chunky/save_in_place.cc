// Saving a document over its own file. The writer cannot write there
// directly: it truncates its target, and the data of file-resident chunks
// still lies in that file. So the complete new file is written under a
// temporary name in the same folder, put on disk, and only then copied over
// the document's file.
#include "chunky/chunky_file.h"

namespace splicewell {
namespace {

constexpr char16_t kTemporaryName[] = u"tempsave.3mm.tmp";
// For a document that is itself stored under the temporary name.
constexpr char16_t kAlternateTemporaryName[] = u"tempsave-2.3mm.tmp";

}  // namespace

SaveStatus ChunkyFile::saveInPlace(const SaveProgress& progress) {
  if (!isOpen_) return kNotSaved;
  const std::u16string original = path_;
  const size_t separator = original.rfind(fileSystem_.folderSeparator());
  const std::u16string folder =
      separator == std::u16string::npos ? std::u16string() : original.substr(0, separator + 1);
  std::u16string temporary = folder + kTemporaryName;
  // The document's own file may stand under the temporary name, reached
  // through another name or a link. A link standing under the temporary name
  // is not the document's file: createPrivate refuses it.
  if (temporary == original || fileSystem_.isNameOf(temporary, original)) {
    temporary = folder + kAlternateTemporaryName;
  }

  // Writing the temporary file is the first half of the work, copying it
  // over the document's file the second.
  uint64_t written = 0;
  SaveProgress firstHalf;
  if (progress) {
    firstHalf = [&](uint64_t done, uint64_t total) {
      written = total;
      progress(done, 2 * total);
    };
  }
  // The temporary file gets no wider access than the document's own file.
  if (writeTo(temporary, original, firstHalf) != kSaved) return kNotSaved;

  // The document is now bound to the temporary file, which is complete and on
  // disk. Release it before copying: some platforms refuse to copy or delete
  // an open file.
  file_->close();
  file_.reset();
  // Until the document is bound again below, its entries still name the
  // closed file. Nothing reads them in between (one pass over hundreds of
  // thousands of entries is saved); should anything throw on the way, they
  // are unbound as it leaves.
  struct UnbindUnlessBound {
    std::vector<ChunkEntry>& chunks;
    bool bound = false;
    ~UnbindUnlessBound() {
      if (!bound) {
        for (ChunkEntry& entry : chunks) entry.sourceFile = nullptr;
      }
    }
  } unbind{chunks_};

  auto bindTo = [this, &unbind](const std::u16string& path) {
    file_ = fileSystem_.open(path, OpenMode::kUpdate);
    for (ChunkEntry& entry : chunks_) entry.sourceFile = file_.get();
    path_ = path;
    unbind.bound = true;
  };

  if (!fileSystem_.copyOver(temporary, original)) {
    // The temporary file holds the only complete copy of the saved document:
    // keep it and stay bound to it.
    bindTo(temporary);
    return kSavedToTemporaryOnly;
  }
  // A temporary file that cannot be removed is left behind; the document's
  // own file already holds the result.
  fileSystem_.remove(temporary);
  bindTo(original);
  if (progress) progress(2 * written, 2 * written);
  return kSaved;
}

}  // namespace splicewell
