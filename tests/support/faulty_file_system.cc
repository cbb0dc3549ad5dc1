/*
 * Wraps another file system so tests can make chosen operations fail. Each call, on the file
 * system or on any stream it opened, first asks fails. fails counts the call, logs its kind and
 * decides with two counters: one over all operations and one over a single kind. Each counter
 * fails its Nth call, or, when its after-flag is set, every call from then on. Streams come back
 * wrapped in FaultyStream, which calls back into its owner, so the owner must outlive them.
 */
#include "support/faulty_file_system.h"

namespace splicewell::test {
namespace {

class FaultyStream : public FileStream {
 public:
  FaultyStream(std::unique_ptr<FileStream> inner, FaultyFileSystem& owner)
      : inner_(std::move(inner)), owner_(owner) {}

  size_t read(void* buffer, size_t size) override {
    // A failed read reaches neither the inner stream nor the tally of bytes read.
    if (owner_.fails(Op::kRead)) return 0;
    const size_t got = inner_->read(buffer, size);
    // Reports how many bytes really arrived, which can be fewer than asked.
    owner_.noteBytesRead(got);
    return got;
  }
  size_t write(const void* buffer, size_t size) override {
    if (owner_.fails(Op::kWrite)) return 0;
    return inner_->write(buffer, size);
  }
  bool seek(int64_t offset, SeekOrigin origin) override {
    if (owner_.fails(Op::kSeek)) return false;
    return inner_->seek(offset, origin);
  }
  int64_t tell() override {
    if (owner_.fails(Op::kTell)) return -1;
    return inner_->tell();
  }
  bool flush() override {
    if (owner_.fails(Op::kFlush)) return false;
    return inner_->flush();
  }
  bool sync() override {
    if (owner_.fails(Op::kSync)) return false;
    return inner_->sync();
  }
  bool close() override {
    // The file is released either way, as a real close that reports an
    // error still releases it.
    const bool failed = owner_.fails(Op::kClose);
    // The inner close runs in every case; the result is false if it failed or if a fault was
    // chosen.
    return inner_->close() && !failed;
  }

 private:
  std::unique_ptr<FileStream> inner_;
  FaultyFileSystem& owner_;
};

}  // namespace

const char* opName(Op op) {
  // Indexed by the Op value, so this order must match the enum's.
  static const char* const kNames[] = {"open", "create", "copy",  "remove", "read", "write",
                                       "seek", "tell",   "flush", "sync",   "close"};
  return kNames[static_cast<int>(op)];
}

bool FaultyFileSystem::fails(Op op) {
  ++count_;
  log_.push_back(op);
  // failAt_ of 0 turns the overall counter off. With failAt_ 3 the third call fails; with
  // failAfter_ also set, every call from the third on fails.
  bool fail = (failAt_ != 0 && (count_ == failAt_ || (failAfter_ && count_ > failAt_)));
  // This counter counts only calls of failKind_. With failKindAt_ 2 and kWrite, the second write
  // fails, however many other calls came between.
  if (failKindAt_ != 0 && op == failKind_) {
    ++kindCount_;
    if (kindCount_ == failKindAt_ || (failKindAfter_ && kindCount_ > failKindAt_)) fail = true;
  }
  if (fail) ++failures_;
  return fail;
}

void FaultyFileSystem::copyHalf(const std::u16string& from, const std::u16string& to) {
  auto in = inner_.open(from, OpenMode::kRead);
  // If any step fails, the destination is left untouched.
  if (!in || !in->seek(0, SeekOrigin::kEnd)) return;
  const int64_t size = in->tell();
  if (size < 0 || !in->seek(0, SeekOrigin::kBegin)) return;
  // Integer halving: a 5-byte source gives 2 bytes.
  std::vector<uint8_t> half(static_cast<size_t>(size / 2));
  if (in->read(half.data(), half.size()) != half.size()) return;
  // kCreate truncates, so the destination ends up holding only the first half, like a copy cut off
  // midway.
  auto out = inner_.open(to, OpenMode::kCreate);
  if (out) {
    out->write(half.data(), half.size());
    out->close();
  }
}

// A null inner stream stays null, so the caller sees the same failure the inner system gave.
std::unique_ptr<FileStream> FaultyFileSystem::wrap(std::unique_ptr<FileStream> stream) {
  if (!stream) return nullptr;
  return std::make_unique<FaultyStream>(std::move(stream), *this);
}

std::unique_ptr<FileStream> FaultyFileSystem::open(const std::u16string& path, OpenMode mode) {
  if (fails(Op::kOpen)) return nullptr;
  return wrap(inner_.open(path, mode));
}

std::unique_ptr<FileStream> FaultyFileSystem::createPrivate(const std::u16string& path,
                                                            const std::u16string& permissionsOf) {
  if (fails(Op::kCreate)) return nullptr;
  return wrap(inner_.createPrivate(path, permissionsOf));
}

bool FaultyFileSystem::copyOver(const std::u16string& from, const std::u16string& to) {
  if (fails(Op::kCopy)) {
    // The copy still reports failure even after half the data has been written.
    if (partialCopies_) copyHalf(from, to);
    return false;
  }
  return inner_.copyOver(from, to);
}

bool FaultyFileSystem::remove(const std::u16string& path) {
  if (fails(Op::kRemove)) return false;
  return inner_.remove(path);
}

}  // namespace splicewell::test
