/*
 * Keeps each file as a shared byte vector in a map keyed by path, and hands out MemoryStream
 * objects that share the same vector. Because the map entry and every stream point at one vector,
 * streams already open see a truncating create or a copyOver. remove only drops the map's
 * reference, so open streams keep working.
 */
#include "support/memory_file_system.h"

#include <algorithm>
#include <cstring>

namespace splicewell::test {
namespace {

class MemoryStream : public FileStream {
 public:
  MemoryStream(std::shared_ptr<MemoryFileSystem::Content> content, bool writable)
      : content_(std::move(content)), writable_(writable) {}

  size_t read(void* buffer, size_t size) override {
    if (!content_ || position_ >= content_->size()) return 0;
    // Reads stop at the end of the content: a 10-byte request at position 8 of a 12-byte file
    // returns 2.
    const size_t n = std::min(size, content_->size() - static_cast<size_t>(position_));
    std::memcpy(buffer, content_->data() + position_, n);
    position_ += n;
    return n;
  }
  size_t write(const void* buffer, size_t size) override {
    if (!content_ || !writable_ || size == 0) return 0;
    // Writing past the end grows the vector, and resize fills the gap with zeros. Writing 2 bytes
    // at position 10 of a 4-byte file leaves bytes 4 to 9 zero.
    if (content_->size() < position_ + size) content_->resize(position_ + size);
    std::memcpy(content_->data() + position_, buffer, size);
    position_ += size;
    return size;
  }
  bool seek(int64_t offset, SeekOrigin origin) override {
    if (!content_) return false;
    int64_t base = 0;
    if (origin == SeekOrigin::kCurrent) base = static_cast<int64_t>(position_);
    if (origin == SeekOrigin::kEnd) base = static_cast<int64_t>(content_->size());
    // A target that would overflow int64 or fall below zero is rejected. A position past the end
    // is accepted, and reads from there return 0.
    if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0) return false;
    position_ = static_cast<uint64_t>(base + offset);
    return true;
  }
  int64_t tell() override { return content_ ? static_cast<int64_t>(position_) : -1; }
  bool flush() override { return content_ != nullptr; }
  bool sync() override { return content_ != nullptr; }
  // Close releases the content. After it, reads and writes return 0, tell gives -1 and a second
  // close returns false.
  bool close() override {
    const bool ok = content_ != nullptr;
    content_.reset();
    return ok;
  }

 private:
  std::shared_ptr<MemoryFileSystem::Content> content_;
  bool writable_;
  uint64_t position_ = 0;
};

}  // namespace

void MemoryFileSystem::put(const std::u16string& path, Content bytes) {
  files_[path] = std::make_shared<Content>(std::move(bytes));
}

MemoryFileSystem::Content MemoryFileSystem::get(const std::u16string& path) const {
  auto it = files_.find(path);
  return it == files_.end() ? Content() : *it->second;
}

std::unique_ptr<FileStream> MemoryFileSystem::open(const std::u16string& path, OpenMode mode) {
  if (path.empty()) return nullptr;
  auto it = files_.find(path);
  if (mode == OpenMode::kCreate) {
    if (it == files_.end()) {
      it = files_.emplace(path, std::make_shared<Content>()).first;
    } else {
      // The content is cleared in place rather than replaced, so streams already open on the file
      // see it truncated.
      it->second->clear();
    }
  } else if (it == files_.end()) {
    return nullptr;
  }
  // Every mode other than kRead gives a writable stream.
  return std::make_unique<MemoryStream>(it->second, mode != OpenMode::kRead);
}

std::unique_ptr<FileStream> MemoryFileSystem::createPrivate(const std::u16string& path,
                                                            const std::u16string&) {
  return open(path, OpenMode::kCreate);
}

bool MemoryFileSystem::copyOver(const std::u16string& from, const std::u16string& to) {
  auto source = files_.find(from);
  if (source == files_.end() || to.empty()) return false;
  // Inserting into a std::map leaves the source iterator valid, even when from and to name the
  // same file.
  auto& target = files_[to];
  // The destination keeps its identity: streams open on it see the new bytes.
  if (!target) target = std::make_shared<Content>();
  *target = *source->second;
  return true;
}

bool MemoryFileSystem::remove(const std::u16string& path) {
  return files_.erase(path) > 0;
}

// Paths are compared as plain keys, so the result is true only for an existing file named by two
// identical strings.
bool MemoryFileSystem::sameFile(const std::u16string& a, const std::u16string& b) {
  auto it = files_.find(a);
  return it != files_.end() && a == b;
}

}  // namespace splicewell::test
