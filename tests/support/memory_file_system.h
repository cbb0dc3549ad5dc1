// A file layer whose files are byte vectors in memory: fast enough for a
// fuzzer to open, write and reopen files thousands of times a second, and
// free of the disk. Paths are plain keys; '/' separates folders.
#ifndef SPLICEWELL_TESTS_SUPPORT_MEMORY_FILE_SYSTEM_H_
#define SPLICEWELL_TESTS_SUPPORT_MEMORY_FILE_SYSTEM_H_

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace splicewell::test {

class MemoryFileSystem : public FileSystem {
 public:
  using Content = std::vector<uint8_t>;

  void put(const std::u16string& path, Content bytes);
  // The file's bytes; empty when there is none.
  Content get(const std::u16string& path) const;
  bool exists(const std::u16string& path) const { return files_.count(path) > 0; }

  std::unique_ptr<FileStream> open(const std::u16string& path, OpenMode mode) override;
  std::unique_ptr<FileStream> createPrivate(const std::u16string& path,
                                            const std::u16string& permissionsOf) override;
  bool copyOver(const std::u16string& from, const std::u16string& to) override;
  bool remove(const std::u16string& path) override;
  bool sameFile(const std::u16string& a, const std::u16string& b) override;
  std::u16string absolutePath(const std::u16string& path) override { return path; }
  char16_t folderSeparator() const override { return u'/'; }

 private:
  // Streams hold the content they were opened on, so a removed file stays
  // readable through them, as on POSIX.
  std::map<std::u16string, std::shared_ptr<Content>> files_;
};

}  // namespace splicewell::test

#endif  // SPLICEWELL_TESTS_SUPPORT_MEMORY_FILE_SYSTEM_H_
