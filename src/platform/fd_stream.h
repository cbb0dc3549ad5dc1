// A buffered FileStream over a POSIX file descriptor.
//
// One buffer holds either bytes read ahead or bytes waiting to be written.
// Seeking inside read-ahead bytes keeps them, so the many small probes the
// reader makes into neighbouring chunks cost one system call between them.
// Read-ahead starts small after a jump and doubles while reading stays
// sequential, so a lone probe does not pull in a whole buffer.
#ifndef SPLICEWELL_PLATFORM_FD_STREAM_H_
#define SPLICEWELL_PLATFORM_FD_STREAM_H_

#include <vector>

#include "platform/file_system.h"

namespace splicewell {

class FdStream : public FileStream {
 public:
  // Takes ownership of `fd`. A stream that is not `writable` refuses writes at
  // once instead of failing later when its buffer is flushed.
  FdStream(int fd, bool writable);
  ~FdStream() override;

  FdStream(const FdStream&) = delete;
  FdStream& operator=(const FdStream&) = delete;

  size_t read(void* buffer, size_t size) override;
  size_t write(const void* buffer, size_t size) override;
  bool seek(int64_t offset, SeekOrigin origin) override;
  int64_t tell() override;
  bool flush() override;
  bool sync() override;
  bool close() override;
  // On Linux, copy_file_range between two descriptor streams: the kernel
  // moves the bytes, or shares them where the file system can.
  int64_t copyFrom(FileStream& source, int64_t position, uint64_t size) override;

  int descriptor() const { return fd_; }

  static constexpr size_t kBufferSize = size_t{1} << 20;
  // A lone probe (the reader asks for 12 leading bytes of a chunk's data)
  // reads little more than it asked for.
  static constexpr size_t kMinReadAhead = 256;

 private:
  bool flushWrites();
  size_t readDirect(uint8_t* dst, size_t size, int64_t offset);

  int fd_;
  bool writable_;
  int64_t position_ = 0;  // logical position of the stream
  std::vector<uint8_t> buffer_;
  int64_t bufferStart_ = 0;   // file offset of buffer_[0]
  size_t bufferLength_ = 0;   // valid bytes in buffer_
  bool bufferDirty_ = false;  // buffer_ holds writes not yet made
  size_t readAhead_ = kMinReadAhead;
  bool failed_ = false;     // a write was lost: flush and close must report it
  bool directCopy_ = true;  // false once the kernel refused a direct copy
};

}  // namespace splicewell

#endif  // SPLICEWELL_PLATFORM_FD_STREAM_H_
