// A FileStream over a C stdio FILE, shared by the POSIX and Windows layers.
// The C library requires a seek or flush between a read and a following
// write (and the reverse); the stream inserts one whenever the direction
// changes, so callers may mix the two freely.
#ifndef SPLICEWELL_PLATFORM_STDIO_STREAM_H_
#define SPLICEWELL_PLATFORM_STDIO_STREAM_H_

#include <cstdio>

#include "platform/file_system.h"

namespace splicewell {

class StdioStream : public FileStream {
 public:
  // Takes ownership of `file`. `syncHandle` puts the stream's data on disk
  // once it has been flushed; it returns false on failure.
  using SyncHandle = bool (*)(std::FILE* file);
  StdioStream(std::FILE* file, SyncHandle syncHandle);
  ~StdioStream() override;

  StdioStream(const StdioStream&) = delete;
  StdioStream& operator=(const StdioStream&) = delete;

  size_t read(void* buffer, size_t size) override;
  size_t write(const void* buffer, size_t size) override;
  bool seek(int64_t offset, SeekOrigin origin) override;
  int64_t tell() override;
  bool flush() override;
  bool sync() override;
  bool close() override;

 private:
  enum class Direction { kNone, kReading, kWriting };
  bool turnTo(Direction direction);

  std::FILE* file_;
  SyncHandle syncHandle_;
  Direction direction_ = Direction::kNone;
};

// Large buffers keep the number of system calls low when whole files stream
// through.
constexpr size_t kStreamBufferSize = 1 << 18;

}  // namespace splicewell

#endif  // SPLICEWELL_PLATFORM_STDIO_STREAM_H_
