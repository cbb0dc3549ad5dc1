// Preloaded into `splicewell append` by the crash test. It counts the calls
// that change files (write, pwrite, copy_file_range, ftruncate, fsync,
// fdatasync, unlink), and at the call numbered SPLICEWELL_KILL_AT it carries
// out half of a write or copy and then kills the process with SIGKILL, as a
// power cut or a kill would stop it mid-way. With SPLICEWELL_KILL_COUNT set,
// it writes the number of calls to that file when the process exits.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

unsigned long calls = 0;

unsigned long killAt() {
  static const unsigned long at = [] {
    const char* text = std::getenv("SPLICEWELL_KILL_AT");
    return text ? std::strtoul(text, nullptr, 10) : 0ul;
  }();
  return at;
}

// Counts one call; true when this one is to be cut short.
bool dueNow() {
  return ++calls == killAt();
}

[[noreturn]] void die() {
  ::raise(SIGKILL);
  ::_exit(137);  // not reached
}

template <typename F>
F next(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

struct CountAtExit {
  ~CountAtExit() {
    if (const char* path = std::getenv("SPLICEWELL_KILL_COUNT")) {
      if (FILE* out = std::fopen(path, "w")) {
        std::fprintf(out, "%lu\n", calls);
        std::fclose(out);
      }
    }
  }
} countAtExit;

}  // namespace

extern "C" {

ssize_t write(int fd, const void* buffer, size_t size) {
  static auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
  if (!dueNow()) return real(fd, buffer, size);
  real(fd, buffer, size / 2);
  die();
}

ssize_t pwrite(int fd, const void* buffer, size_t size, off_t offset) {
  static auto real = next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  if (!dueNow()) return real(fd, buffer, size, offset);
  real(fd, buffer, size / 2, offset);
  die();
}

ssize_t pwrite64(int fd, const void* buffer, size_t size, off_t offset) {
  static auto real = next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite64");
  if (!dueNow()) return real(fd, buffer, size, offset);
  real(fd, buffer, size / 2, offset);
  die();
}

ssize_t copy_file_range(int in, off_t* inOffset, int out, off_t* outOffset, size_t size,
                        unsigned flags) {
  static auto real =
      next<ssize_t (*)(int, off_t*, int, off_t*, size_t, unsigned)>("copy_file_range");
  if (!dueNow()) return real(in, inOffset, out, outOffset, size, flags);
  // Half of what is left to copy, then the end.
  struct stat st;
  const off_t at = inOffset ? *inOffset : ::lseek(in, 0, SEEK_CUR);
  if (::fstat(in, &st) == 0 && at >= 0 && st.st_size > at) {
    real(in, inOffset, out, outOffset, static_cast<size_t>(st.st_size - at) / 2, flags);
  }
  die();
}

int ftruncate(int fd, off_t length) {
  static auto real = next<int (*)(int, off_t)>("ftruncate");
  if (dueNow()) die();
  return real(fd, length);
}

int fsync(int fd) {
  static auto real = next<int (*)(int)>("fsync");
  if (dueNow()) die();
  return real(fd);
}

int fdatasync(int fd) {
  static auto real = next<int (*)(int)>("fdatasync");
  if (dueNow()) die();
  return real(fd);
}

int unlink(const char* path) {
  static auto real = next<int (*)(const char*)>("unlink");
  if (dueNow()) die();
  return real(path);
}

}  // extern "C"
