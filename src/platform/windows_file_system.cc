// The file layer on Windows. Paths arrive as UTF-16, which is what the wide
// functions take: wchar_t is 16 bits here, so a path is copied unit for unit.
// Streams are the C runtime's (_wfopen), opened without locking out other
// openers; the whole-file operations are kernel32's.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <optional>
#include <string>

#include "platform/file_system.h"
#include "platform/stdio_stream.h"
#include "platform/utf.h"

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows paths are UTF-16");

namespace splicewell {
namespace {

// The path as the wide functions take it, or nothing for a path that names no
// file: empty, holding a NUL (which would silently cut it short), or not
// well-formed UTF-16.
std::optional<std::wstring> nativePath(const std::u16string& path) {
  if (path.empty() || path.find(u'\0') != std::u16string::npos) return std::nullopt;
  if (!utf16ToUtf8(path)) return std::nullopt;
  return std::wstring(path.begin(), path.end());
}

bool syncFile(std::FILE* file) {
  const intptr_t handle = _get_osfhandle(_fileno(file));
  if (handle == -1) return false;
  return FlushFileBuffers(reinterpret_cast<HANDLE>(handle)) != 0;
}

// True when the open stream is a regular disk file and not a folder or a
// device such as CON or NUL.
bool isRegularFile(std::FILE* file) {
  const intptr_t value = _get_osfhandle(_fileno(file));
  if (value == -1) return false;
  const HANDLE handle = reinterpret_cast<HANDLE>(value);
  if (GetFileType(handle) != FILE_TYPE_DISK) return false;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) return false;
  return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::unique_ptr<FileStream> wrap(std::FILE* file) {
  // The buffer is allocated by the runtime and released by fclose.
  std::setvbuf(file, nullptr, _IOFBF, kStreamBufferSize);
  return std::make_unique<StdioStream>(file, &syncFile);
}

// Opens an existing file or folder for questions only (no read or write
// access), so that even a file opened elsewhere without sharing answers.
HANDLE openForQuery(const std::wstring& path) {
  return CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

class WindowsFileSystem : public FileSystem {
 public:
  std::unique_ptr<FileStream> open(const std::u16string& path, OpenMode mode) override {
    auto native = nativePath(path);
    if (!native) return nullptr;
    const wchar_t* runtimeMode = mode == OpenMode::kRead     ? L"rb"
                                 : mode == OpenMode::kUpdate ? L"r+b"
                                                             : L"w+b";
    if (mode == OpenMode::kCreate) {
      // "w+b" truncates at once: refuse a folder or a device before that.
      const DWORD attributes = GetFileAttributesW(native->c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return nullptr;
      }
    }
    std::FILE* file = _wfopen(native->c_str(), runtimeMode);
    if (file == nullptr) return nullptr;
    if (!isRegularFile(file)) {
      std::fclose(file);
      return nullptr;
    }
    return wrap(file);
  }

  std::unique_ptr<FileStream> createPrivate(const std::u16string& path,
                                            const std::u16string&) override {
    // Access rights are inherited from the folder on Windows: there is
    // nothing to narrow. What matters is what the path names.
    auto native = nativePath(path);
    if (!native) return nullptr;
    // Open without truncating and without following a reparse point, check
    // what was found, and only then empty it.
    const HANDLE handle = CreateFileW(
        native->c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    BY_HANDLE_FILE_INFORMATION info;
    const bool acceptable =
        GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) &&
        (info.dwFileAttributes &
         (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) == 0 &&
        // A second hard link would make the truncation reach another name.
        info.nNumberOfLinks == 1 && SetFilePointer(handle, 0, nullptr, FILE_BEGIN) == 0 &&
        SetEndOfFile(handle);
    if (!acceptable) {
      CloseHandle(handle);
      return nullptr;
    }
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
    if (descriptor == -1) {
      CloseHandle(handle);
      return nullptr;
    }
    // The file is already empty: "r+b" reads and writes without truncating
    // again. From here the descriptor owns the handle and the stream owns
    // the descriptor.
    std::FILE* file = _wfdopen(descriptor, L"r+b");
    if (file == nullptr) {
      _close(descriptor);
      return nullptr;
    }
    return wrap(file);
  }

  bool copyOver(const std::u16string& from, const std::u16string& to) override {
    auto nativeFrom = nativePath(from);
    auto nativeTo = nativePath(to);
    if (!nativeFrom || !nativeTo) return false;
    if (!CopyFileW(nativeFrom->c_str(), nativeTo->c_str(), FALSE)) return false;
    // Put the copy on disk before the caller deletes the only other copy.
    const HANDLE handle =
        CreateFileW(nativeTo->c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool flushed = FlushFileBuffers(handle) != 0;
    CloseHandle(handle);
    return flushed;
  }

  bool remove(const std::u16string& path) override {
    auto native = nativePath(path);
    return native && DeleteFileW(native->c_str()) != 0;
  }

  bool sameFile(const std::u16string& a, const std::u16string& b) override {
    auto nativeA = nativePath(a);
    auto nativeB = nativePath(b);
    if (!nativeA || !nativeB) return false;
    BY_HANDLE_FILE_INFORMATION infoA, infoB;
    if (!identify(*nativeA, &infoA) || !identify(*nativeB, &infoB)) return false;
    return infoA.dwVolumeSerialNumber == infoB.dwVolumeSerialNumber &&
           infoA.nFileIndexHigh == infoB.nFileIndexHigh &&
           infoA.nFileIndexLow == infoB.nFileIndexLow;
  }

  std::u16string absolutePath(const std::u16string& path) override {
    auto native = nativePath(path);
    if (!native) return path;
    DWORD size = GetFullPathNameW(native->c_str(), 0, nullptr, nullptr);
    if (size == 0) return path;
    std::wstring full(size, L'\0');
    DWORD length = GetFullPathNameW(native->c_str(), size, full.data(), nullptr);
    if (length == 0 || length >= size) return path;
    return std::u16string(full.begin(), full.begin() + length);
  }

  char16_t folderSeparator() const override { return u'\\'; }
  bool allowsConcurrentUse() const override { return true; }

 private:
  static bool identify(const std::wstring& path, BY_HANDLE_FILE_INFORMATION* info) {
    const HANDLE handle = openForQuery(path);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool ok = GetFileInformationByHandle(handle, info) != 0;
    CloseHandle(handle);
    return ok;
  }
};

}  // namespace

FileSystem& systemFileSystem() {
  static WindowsFileSystem fileSystem;
  return fileSystem;
}

}  // namespace splicewell
