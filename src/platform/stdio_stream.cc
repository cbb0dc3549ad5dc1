/*
 * Implements StdioStream over a C stdio FILE. Each read and write first calls turnTo, which issues
 * a zero-length seek whenever the direction flips between reading and writing. seek resets the
 * direction, because a seek already meets the C library's rule. sync flushes and then passes the
 * FILE to the caller's callback. close clears file_, so the destructor does not close the FILE a
 * second time, and every later call fails.
 */
#include "platform/stdio_stream.h"

namespace splicewell {
namespace {

#ifdef _WIN32
// Uses the 64-bit seek and tell, so offsets past 2 GiB work where long is 32 bits.
int seekFile(std::FILE* file, int64_t offset, int whence) {
  return _fseeki64(file, offset, whence);
}
int64_t tellFile(std::FILE* file) {
  return _ftelli64(file);
}
#else
int seekFile(std::FILE* file, int64_t offset, int whence) {
  return fseeko(file, static_cast<off_t>(offset), whence);
}
int64_t tellFile(std::FILE* file) {
  return static_cast<int64_t>(ftello(file));
}
#endif

}  // namespace

StdioStream::StdioStream(std::FILE* file, SyncHandle syncHandle)
    : file_(file), syncHandle_(syncHandle) {}

StdioStream::~StdioStream() {
  if (file_ != nullptr) std::fclose(file_);
}

bool StdioStream::turnTo(Direction direction) {
  if (file_ == nullptr) return false;
  // The first transfer after opening or after a seek needs no seek, because direction_ is kNone
  // then.
  if (direction_ != direction && direction_ != Direction::kNone) {
    if (seekFile(file_, 0, SEEK_CUR) != 0) return false;
  }
  direction_ = direction;
  return true;
}

size_t StdioStream::read(void* buffer, size_t size) {
  if (size == 0) return 0;
  if (!turnTo(Direction::kReading)) return 0;
  return std::fread(buffer, 1, size, file_);
}

size_t StdioStream::write(const void* buffer, size_t size) {
  if (size == 0) return 0;
  if (!turnTo(Direction::kWriting)) return 0;
  return std::fwrite(buffer, 1, size, file_);
}

bool StdioStream::seek(int64_t offset, SeekOrigin origin) {
  if (file_ == nullptr) return false;
  int whence = origin == SeekOrigin::kBegin     ? SEEK_SET
               : origin == SeekOrigin::kCurrent ? SEEK_CUR
                                                : SEEK_END;
  if (seekFile(file_, offset, whence) != 0) return false;
  direction_ = Direction::kNone;
  return true;
}

int64_t StdioStream::tell() {
  if (file_ == nullptr) return -1;
  return tellFile(file_);
}

bool StdioStream::flush() {
  if (file_ == nullptr) return false;
  return std::fflush(file_) == 0;
}

bool StdioStream::sync() {
  if (!flush()) return false;
  return syncHandle_(file_);
}

bool StdioStream::close() {
  if (file_ == nullptr) return false;
  const int result = std::fclose(file_);
  // Cleared even when fclose fails, because the FILE may not be used again after fclose in either
  // case.
  file_ = nullptr;
  return result == 0;
}

}  // namespace splicewell
