// A file layer that passes every operation to another one, counts them, and
// fails the ones a test chooses: the k-th alone, every one from the k-th on,
// or the n-th operation of one kind.
#ifndef SPLICEWELL_TESTS_SUPPORT_FAULTY_FILE_SYSTEM_H_
#define SPLICEWELL_TESTS_SUPPORT_FAULTY_FILE_SYSTEM_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace splicewell::test {

enum class Op {
  kOpen,
  kCreate,
  kCopy,
  kRemove,
  kRead,
  kWrite,
  kSeek,
  kTell,
  kFlush,
  kSync,
  kClose
};
const char* opName(Op op);

class FaultyFileSystem : public FileSystem {
 public:
  explicit FaultyFileSystem(FileSystem& inner) : inner_(inner) {}

  // Operations are numbered from 1 in the order they happen.
  void failOperation(uint64_t k, bool andAllAfter) {
    failAt_ = k;
    failAfter_ = andAllAfter;
  }
  // Fails the n-th operation (from 1) of `kind` counted from this call, and
  // with `andAllAfter` every later one of that kind too.
  void failKind(Op kind, uint64_t n, bool andAllAfter = false) {
    failKind_ = kind;
    failKindAt_ = n;
    failKindAfter_ = andAllAfter;
    kindCount_ = 0;
  }
  // A failing copy first truncates the destination and copies half of the
  // source into it, as a copy that dies partway through leaves it. Off by
  // default: a failing copy then leaves the destination untouched.
  void setPartialCopies(bool partial) { partialCopies_ = partial; }
  uint64_t operationCount() const { return count_; }
  const std::vector<Op>& log() const { return log_; }
  uint64_t failures() const { return failures_; }
  // Bytes the streams have read, all files together.
  uint64_t bytesRead() const { return bytesRead_; }
  void noteBytesRead(uint64_t bytes) { bytesRead_ += bytes; }

  // Called by the streams; true means the operation must fail.
  bool fails(Op op);

  std::unique_ptr<FileStream> open(const std::u16string& path, OpenMode mode) override;
  std::unique_ptr<FileStream> createPrivate(const std::u16string& path,
                                            const std::u16string& permissionsOf) override;
  bool copyOver(const std::u16string& from, const std::u16string& to) override;
  bool remove(const std::u16string& path) override;
  bool sameFile(const std::u16string& a, const std::u16string& b) override {
    return inner_.sameFile(a, b);
  }
  bool isNameOf(const std::u16string& name, const std::u16string& path) override {
    return inner_.isNameOf(name, path);
  }
  std::u16string absolutePath(const std::u16string& path) override {
    return inner_.absolutePath(path);
  }
  char16_t folderSeparator() const override { return inner_.folderSeparator(); }

 private:
  std::unique_ptr<FileStream> wrap(std::unique_ptr<FileStream> stream);
  void copyHalf(const std::u16string& from, const std::u16string& to);

  FileSystem& inner_;
  uint64_t count_ = 0;
  uint64_t bytesRead_ = 0;
  uint64_t failAt_ = 0;
  bool failAfter_ = false;
  Op failKind_ = Op::kOpen;
  uint64_t failKindAt_ = 0;
  bool failKindAfter_ = false;
  uint64_t kindCount_ = 0;
  uint64_t failures_ = 0;
  bool partialCopies_ = false;
  std::vector<Op> log_;
};

}  // namespace splicewell::test

#endif  // SPLICEWELL_TESTS_SUPPORT_FAULTY_FILE_SYSTEM_H_
