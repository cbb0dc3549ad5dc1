// The file layer on POSIX systems. Paths arrive as UTF-16 and are handed to
// the system as UTF-8.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "platform/fd_stream.h"
#include "platform/file_system.h"
#include "platform/utf.h"

namespace splicewell {
namespace {

std::optional<std::string> nativePath(const std::u16string& path) {
  // An embedded NUL would silently cut the path short.
  if (path.empty() || path.find(u'\0') != std::u16string::npos) return std::nullopt;
  return utf16ToUtf8(path);
}

bool isRegular(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

bool clearNonBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Copies everything from `in` to `out` from their current offsets.
bool copyContent(int in, int out) {
#ifdef __linux__
  // Let the kernel move the bytes where the file system allows it.
  for (;;) {
    ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t{1} << 30, 0);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      break;  // not offered here: fall back to plain reads and writes
    }
  }
#endif
  std::vector<char> buffer(FdStream::kBufferSize);
  for (;;) {
    ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (!writeAll(out, buffer.data(), static_cast<size_t>(n))) return false;
  }
}

class PosixFileSystem : public FileSystem {
 public:
  std::unique_ptr<FileStream> open(const std::u16string& path, OpenMode mode) override {
    auto native = nativePath(path);
    if (!native) return nullptr;
    int flags = O_CLOEXEC;
    switch (mode) {
      case OpenMode::kRead:
        flags |= O_RDONLY;
        break;
      case OpenMode::kUpdate:
        flags |= O_RDWR;
        break;
      case OpenMode::kCreate:
        flags |= O_RDWR | O_CREAT | O_TRUNC;
        break;
    }
    // Non-blocking only while opening, so that a FIFO cannot hold us up; it
    // is refused below with every other kind of non-regular file.
    int fd = ::open(native->c_str(), flags | O_NONBLOCK, 0666);
    if (fd < 0) return nullptr;
    if (!isRegular(fd) || !clearNonBlocking(fd)) {
      ::close(fd);
      return nullptr;
    }
    return std::make_unique<FdStream>(fd, mode != OpenMode::kRead);
  }

  std::unique_ptr<FileStream> createPrivate(const std::u16string& path,
                                            const std::u16string& permissionsOf) override {
    auto native = nativePath(path);
    if (!native) return nullptr;
    mode_t permissions = 0600;
    if (auto model = nativePath(permissionsOf)) {
      struct stat st;
      if (::stat(model->c_str(), &st) == 0) permissions = st.st_mode & 0666;
    }
    // No O_TRUNC yet: a file found at the path is checked before anything in
    // it is touched.
    int fd = ::open(native->c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                    permissions);
    if (fd < 0) return nullptr;
    struct stat st;
    // Only a regular file of our own with no other name may be reused; a
    // second hard link would make the truncation below reach another file.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 ||
        ::fchmod(fd, st.st_mode & permissions & 07777) != 0 || ::ftruncate(fd, 0) != 0) {
      ::close(fd);
      return nullptr;
    }
    if (!clearNonBlocking(fd)) {
      ::close(fd);
      return nullptr;
    }
    return std::make_unique<FdStream>(fd, true);
  }

  bool copyOver(const std::u16string& from, const std::u16string& to) override {
    auto nativeFrom = nativePath(from);
    auto nativeTo = nativePath(to);
    if (!nativeFrom || !nativeTo) return false;
    int in = ::open(nativeFrom->c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    struct stat st;
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(in);
      return false;
    }
    // Truncating in place keeps the destination's inode, owner and mode.
    int out =
        ::open(nativeTo->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, st.st_mode & 0666);
    if (out < 0) {
      ::close(in);
      return false;
    }
    bool ok = copyContent(in, out);
    ok = ok && ::fsync(out) == 0;
    ok = (::close(out) == 0) && ok;
    ::close(in);
    return ok;
  }

  bool remove(const std::u16string& path) override {
    auto native = nativePath(path);
    return native && ::unlink(native->c_str()) == 0;
  }

  bool sameFile(const std::u16string& a, const std::u16string& b) override {
    auto nativeA = nativePath(a);
    auto nativeB = nativePath(b);
    if (!nativeA || !nativeB) return false;
    struct stat stA, stB;
    if (::stat(nativeA->c_str(), &stA) != 0 || ::stat(nativeB->c_str(), &stB) != 0) return false;
    return stA.st_dev == stB.st_dev && stA.st_ino == stB.st_ino;
  }

  bool isNameOf(const std::u16string& name, const std::u16string& path) override {
    auto nativeName = nativePath(name);
    auto nativeOther = nativePath(path);
    if (!nativeName || !nativeOther) return false;
    struct stat stName, stOther;
    if (::lstat(nativeName->c_str(), &stName) != 0 || ::stat(nativeOther->c_str(), &stOther) != 0) {
      return false;
    }
    return stName.st_dev == stOther.st_dev && stName.st_ino == stOther.st_ino;
  }

  std::u16string absolutePath(const std::u16string& path) override {
    if (!path.empty() && path[0] == u'/') return path;
    std::string buffer(4096, '\0');
    if (::getcwd(buffer.data(), buffer.size()) == nullptr) return path;
    auto folder = utf8ToUtf16(buffer.c_str());
    if (!folder) return path;
    return *folder + u"/" + path;
  }

  char16_t folderSeparator() const override { return u'/'; }
  bool allowsConcurrentUse() const override { return true; }
};

}  // namespace

FileSystem& systemFileSystem() {
  static PosixFileSystem fileSystem;
  return fileSystem;
}

}  // namespace splicewell
