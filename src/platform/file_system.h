// The file layer: buffered binary streams opened by UTF-16 path, and the few
// whole-file operations that saving needs. The core reaches files only through
// these interfaces, so tests can put a layer in place that fails chosen
// operations.
#ifndef SPLICEWELL_PLATFORM_FILE_SYSTEM_H_
#define SPLICEWELL_PLATFORM_FILE_SYSTEM_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace splicewell {

enum class SeekOrigin { kBegin, kCurrent, kEnd };

// A buffered binary stream. Every operation reports failure; none throws.
class FileStream {
 public:
  virtual ~FileStream() = default;

  // Returns the number of bytes transferred; fewer than asked means end of
  // file or an error.
  virtual size_t read(void* buffer, size_t size) = 0;
  virtual size_t write(const void* buffer, size_t size) = 0;
  virtual bool seek(int64_t offset, SeekOrigin origin) = 0;
  // The current position, or -1 on failure.
  virtual int64_t tell() = 0;
  // Hands buffered writes to the operating system.
  virtual bool flush() = 0;
  // Flushes, then asks the operating system to put the data on disk.
  virtual bool sync() = 0;
  // Flushes and releases the file. Further calls fail.
  virtual bool close() = 0;

  // Copies `size` bytes from `position` of `source` to this stream's
  // position without passing them through the caller, where the platform
  // offers that for the two streams. Returns the number of bytes copied (the
  // position moves on by as many), or -1 when no such copy is offered and
  // nothing was done; the caller then copies through a buffer of its own.
  virtual int64_t copyFrom(FileStream& source, int64_t position, uint64_t size) {
    (void)source;
    (void)position;
    (void)size;
    return -1;
  }
};

enum class OpenMode {
  kRead,    // "rb": reading only; must exist
  kUpdate,  // "r+b": reading and writing; must exist, not truncated
  kCreate,  // "w+b": reading and writing; created or truncated
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens without locking out other openers. A path that is not valid
  // UTF-16, or that names a directory or anything else but a regular file,
  // cannot be opened. Returns null on failure.
  virtual std::unique_ptr<FileStream> open(const std::u16string& path, OpenMode mode) = 0;

  // Creates or truncates a file for reading and writing ("w+b") with access
  // no wider than `permissionsOf`'s, and refuses a path that is a symbolic
  // link or anything but a regular file.
  virtual std::unique_ptr<FileStream> createPrivate(const std::u16string& path,
                                                    const std::u16string& permissionsOf) = 0;

  // Replaces the content of `to` with that of `from` and puts it on disk.
  // `to` keeps its identity and permissions where the platform allows.
  virtual bool copyOver(const std::u16string& from, const std::u16string& to) = 0;

  virtual bool remove(const std::u16string& path) = 0;

  // True when both paths name one existing file (same device and inode, or
  // volume and file index), however they are spelled.
  virtual bool sameFile(const std::u16string& a, const std::u16string& b) = 0;

  // True when `name` itself, not followed should it be a symbolic link, is
  // the file `path` names: that file under a second name. Where the platform
  // has no links that createPrivate would refuse, this is sameFile.
  virtual bool isNameOf(const std::u16string& name, const std::u16string& path) {
    return sameFile(name, path);
  }

  // The path made absolute against the current folder, for messages; the
  // path itself when that cannot be done.
  virtual std::u16string absolutePath(const std::u16string& path) = 0;

  // True when two threads may use this layer at once, each with streams of
  // its own. The operating system's layers may; doubles made for tests, which
  // count or script the calls, need not.
  virtual bool allowsConcurrentUse() const { return false; }

  // The unit that ends a path's folder part: '/' on POSIX, and on Windows
  // the backslash alone.
  virtual char16_t folderSeparator() const = 0;
};

// The operating system's own file layer.
FileSystem& systemFileSystem();

}  // namespace splicewell

#endif  // SPLICEWELL_PLATFORM_FILE_SYSTEM_H_
