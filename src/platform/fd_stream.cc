/*
 * Backs FdStream's single buffer with positioned pread and pwrite, so position_ alone is the
 * stream's place. Reads are served from the buffer or refill it, and contiguous writes accumulate
 * in it. flushWrites empties dirty bytes before a read, an end-relative seek, a kernel copy or a
 * close. A lost write sets failed_, which flush and close report later.
 */
#include "platform/fd_stream.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace splicewell {
namespace {

// pwrite may write fewer bytes than asked. EINTR retries, and a zero-byte write counts as failure
// so the loop cannot spin.
bool pwriteAll(int fd, const uint8_t* data, size_t size, int64_t offset) {
  while (size > 0) {
    ssize_t n = ::pwrite(fd, data, size, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
    offset += n;
  }
  return true;
}

}  // namespace

FdStream::FdStream(int fd, bool writable) : fd_(fd), writable_(writable) {}

FdStream::~FdStream() {
  if (fd_ >= 0) close();
}

// Returns the bytes read. A short count means end of file or an error, and callers cannot tell
// which.
size_t FdStream::readDirect(uint8_t* dst, size_t size, int64_t offset) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::pread(fd_, dst + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

bool FdStream::flushWrites() {
  if (!bufferDirty_) return true;
  // The buffer is emptied even on failure, so the same bytes are never written twice; failed_
  // keeps the loss.
  const bool ok = pwriteAll(fd_, buffer_.data(), bufferLength_, bufferStart_);
  bufferDirty_ = false;
  bufferLength_ = 0;
  if (!ok) failed_ = true;
  return ok;
}

size_t FdStream::read(void* out, size_t size) {
  if (fd_ < 0 || size == 0) return 0;
  if (!flushWrites()) return 0;
  auto* dst = static_cast<uint8_t*>(out);
  size_t done = 0;
  while (done < size) {
    const int64_t bufferEnd = bufferStart_ + static_cast<int64_t>(bufferLength_);
    if (position_ >= bufferStart_ && position_ < bufferEnd) {
      const size_t offset = static_cast<size_t>(position_ - bufferStart_);
      const size_t n = std::min(size - done, bufferLength_ - offset);
      std::memcpy(dst + done, buffer_.data() + offset, n);
      done += n;
      position_ += static_cast<int64_t>(n);
      continue;
    }
    const bool sequential = position_ == bufferEnd && bufferLength_ > 0;
    // Read-ahead doubles only when the refill starts where the last buffer ended, giving 256, 512
    // and so on up to kBufferSize. Any jump resets it to 256.
    readAhead_ = sequential ? std::min(readAhead_ * 2, kBufferSize) : kMinReadAhead;
    const size_t wanted = size - done;
    if (wanted >= kBufferSize) {
      // Large reads bypass the buffer.
      const size_t n = readDirect(dst + done, wanted, position_);
      done += n;
      position_ += static_cast<int64_t>(n);
      break;
    }
    if (buffer_.size() < kBufferSize) buffer_.resize(kBufferSize);
    // At least the rest of the request is read, so one refill serves it. A 12-byte probe after a
    // jump reads 256 bytes.
    const size_t fill = std::max(wanted, readAhead_);
    bufferStart_ = position_;
    bufferLength_ = readDirect(buffer_.data(), fill, position_);
    if (bufferLength_ == 0) break;
  }
  return done;
}

size_t FdStream::write(const void* in, size_t size) {
  if (fd_ < 0 || !writable_ || size == 0) return 0;
  const auto* src = static_cast<const uint8_t*>(in);
  if (!bufferDirty_) {
    // Read-ahead bytes would go stale under the write.
    bufferLength_ = 0;
    bufferStart_ = position_;
  } else if (position_ != bufferStart_ + static_cast<int64_t>(bufferLength_)) {
    // A write that does not continue the pending bytes flushes them and starts a new run.
    if (!flushWrites()) return 0;
    bufferStart_ = position_;
  }
  // With 900 KiB pending, a 200 KiB write flushes them and is then buffered. A write of 1 MiB or
  // more goes straight to the file.
  if (bufferLength_ + size > kBufferSize) {
    if (!flushWrites()) return 0;
    bufferStart_ = position_;
    if (size >= kBufferSize) {
      if (!pwriteAll(fd_, src, size, position_)) {
        failed_ = true;
        return 0;
      }
      position_ += static_cast<int64_t>(size);
      return size;
    }
  }
  if (buffer_.size() < kBufferSize) buffer_.resize(kBufferSize);
  std::memcpy(buffer_.data() + bufferLength_, src, size);
  bufferLength_ += size;
  bufferDirty_ = true;
  position_ += static_cast<int64_t>(size);
  return size;
}

bool FdStream::seek(int64_t offset, SeekOrigin origin) {
  if (fd_ < 0) return false;
  // Seeking only moves position_ and keeps the buffer. The end case flushes first because fstat
  // sees only written bytes.
  int64_t base = 0;
  if (origin == SeekOrigin::kCurrent) {
    base = position_;
  } else if (origin == SeekOrigin::kEnd) {
    if (!flushWrites()) return false;
    struct stat st;
    if (::fstat(fd_, &st) != 0) return false;
    base = static_cast<int64_t>(st.st_size);
  }
  // Rejects int64 overflow and negative results; positions past the end are allowed.
  if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0) return false;
  position_ = base + offset;
  return true;
}

int64_t FdStream::tell() {
  return fd_ < 0 ? -1 : position_;
}

bool FdStream::flush() {
  if (fd_ < 0) return false;
  return flushWrites() && !failed_;
}

bool FdStream::sync() {
  return flush() && ::fsync(fd_) == 0;
}

int64_t FdStream::copyFrom(FileStream& source, int64_t position, uint64_t size) {
#ifdef __linux__
  auto* from = dynamic_cast<FdStream*>(&source);
  if (fd_ < 0 || !writable_ || !directCopy_ || from == nullptr || from->fd_ < 0 || position < 0) {
    return -1;
  }
  // Both files must hold what was written through them before the kernel
  // copies; bytes read ahead here would go stale under the copy.
  if (!from->flushWrites() || !flushWrites()) return -1;
  bufferLength_ = 0;
  bufferStart_ = position_;
  loff_t in = position;
  loff_t out = position_;
  uint64_t done = 0;
  while (done < size) {
    // Copies at most 1 GiB per call.
    const size_t piece = static_cast<size_t>(std::min<uint64_t>(size - done, uint64_t{1} << 30));
    const ssize_t n = ::copy_file_range(from->fd_, &in, fd_, &out, piece, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Only a refusal before any byte moved stops direct copies and returns -1, so the caller
      // copies itself. A later error returns the partial count.
      if (done == 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS ||
                        errno == EOPNOTSUPP || errno == EBADF)) {
        directCopy_ = false;  // not offered for these files: stop asking
        return -1;
      }
      break;
    }
    if (n == 0) break;  // the source ended early
    done += static_cast<uint64_t>(n);
  }
  position_ += static_cast<int64_t>(done);
  return static_cast<int64_t>(done);
#else
  (void)source;
  (void)position;
  (void)size;
  return -1;
#endif
}

bool FdStream::close() {
  if (fd_ < 0) return false;
  bool ok = flushWrites() && !failed_;
  // The descriptor is closed even if the flush failed, and either failure makes the result false.
  ok = (::close(fd_) == 0) && ok;
  fd_ = -1;
  buffer_.clear();
  buffer_.shrink_to_fit();
  return ok;
}

}  // namespace splicewell
