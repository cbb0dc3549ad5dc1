// Opens every file of the committed hostile corpus, checking its status and
// how much memory opening it takes, and runs the Append command with each as
// File 1 and as File 2. Built as its own program: it replaces the global
// allocator to measure allocations.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <new>

#include "app/append_command.h"
#include "chunky/chunky_file.h"
#include "platform/fd_stream.h"
#include "support/append_samples.h"
#include "support/recording_message_box.h"
#include "support/temp_dir.h"

namespace {

// Allocation accounting for the window a test opens.
struct Allocations {
  bool counting = false;
  size_t live = 0;
  size_t peak = 0;
  size_t largest = 0;  // apart from the file layer's stream buffers
};
Allocations allocations;

void* allocate(size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  if (allocations.counting) {
    allocations.live += malloc_usable_size(p);
    allocations.peak = std::max(allocations.peak, allocations.live);
    if (size != splicewell::FdStream::kBufferSize) {
      allocations.largest = std::max(allocations.largest, size);
    }
  }
  return p;
}

void release(void* p) {
  if (p == nullptr) return;
  if (allocations.counting) {
    const size_t size = malloc_usable_size(p);
    allocations.live -= std::min(size, allocations.live);
  }
  std::free(p);
}

}  // namespace

void* operator new(size_t size) {
  return allocate(size);
}
void* operator new[](size_t size) {
  return allocate(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void operator delete(void* p) noexcept {
  release(p);
}
void operator delete[](void* p) noexcept {
  release(p);
}
void operator delete(void* p, size_t) noexcept {
  release(p);
}
void operator delete[](void* p, size_t) noexcept {
  release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  release(p);
}

namespace splicewell {
namespace {

struct CorpusFile {
  std::string name;
  std::vector<uint8_t> bytes;
  OpenStatus status;
};

// The committed corpus; each file's name starts with its status.
std::vector<CorpusFile> corpus() {
  namespace fs = std::filesystem;
  std::vector<CorpusFile> files;
  for (const auto& entry :
       fs::directory_iterator(fs::path(SPLICEWELL_SOURCE_DIR) / "tests/data/hostile")) {
    const std::string name = entry.path().filename().string();
    files.push_back({name, test::readFile(entry.path().string()),
                     static_cast<OpenStatus>(std::atoi(name.c_str()))});
  }
  std::sort(files.begin(), files.end(),
            [](const CorpusFile& a, const CorpusFile& b) { return a.name < b.name; });
  return files;
}

std::u16string messageFor(OpenStatus status) {
  return status == kOpened ? kDoneText : messageText(messageForStatus(status));
}

TEST(HostileFiles, EachGivesItsStatusWithinItsSizeInMemory) {
  const std::vector<CorpusFile> files = corpus();
  ASSERT_FALSE(files.empty()) << "the hostile corpus is missing";
  size_t worstLargest = 0;
  size_t worstExtra = 0;
  for (const CorpusFile& file : files) {
    SCOPED_TRACE(file.name);
    test::TempDir dir;
    test::writeFile(dir.file("f.chk"), file.bytes);
    ChunkyFile document(systemFileSystem());
    allocations = {};
    allocations.counting = true;
    const OpenStatus status = document.open(dir.wide("f.chk"));
    allocations.counting = false;
    EXPECT_EQ(status, file.status) << document.openProblem();
    // Apart from the file layer's stream buffer, whose size is fixed, memory
    // follows the file's real size, never a count or length the file claims:
    // a few small fixed allocations plus a small multiple of the size.
    const size_t size = file.bytes.size();
    const size_t buffer = FdStream::kBufferSize;
    EXPECT_LE(allocations.largest, 8 * size + 4096);
    const size_t extra = allocations.peak > buffer ? allocations.peak - buffer : allocations.peak;
    EXPECT_LE(extra, 64 * size + 4096);
    worstLargest = std::max(worstLargest, allocations.largest);
    worstExtra = std::max(worstExtra, extra);
  }
  std::cout << files.size() << " hostile files; beyond the stream buffer, the largest allocation "
            << worstLargest << " bytes and the highest peak " << worstExtra << " bytes\n";
}

// Each hostile file as File 2 after a sample File 1, and as File 1 before a
// sample File 2: the message its status calls for, File 2 never changed, and
// File 1 changed only by a complete append.
TEST(HostileFiles, AppendReportsEachAndKeepsTheFilesWhole) {
  const test::Bytes sample1 = test::sampleFile1();
  const test::Bytes sample2 = test::sampleFile2();
  for (const CorpusFile& file : corpus()) {
    for (const bool hostileFirst : {false, true}) {
      SCOPED_TRACE(file.name + (hostileFirst ? " as File 1" : " as File 2"));
      const test::Bytes one = hostileFirst ? file.bytes : sample1;
      const test::Bytes two = hostileFirst ? sample2 : file.bytes;
      test::TempDir dir;
      test::writeFile(dir.file("one.chk"), one);
      test::writeFile(dir.file("two.chk"), two);
      test::RecordingMessageBox box;
      const AppendOutcome outcome =
          runAppend({systemFileSystem(), box}, nullptr, dir.wide("one.chk"), dir.wide("two.chk"));
      EXPECT_EQ(box.onlyText(), messageFor(file.status));
      EXPECT_EQ(test::readFile(dir.file("two.chk")), two);
      EXPECT_FALSE(test::fileExists(dir.file("tempsave.3mm.tmp")));
      if (outcome != AppendOutcome::kDone) {
        EXPECT_EQ(test::readFile(dir.file("one.chk")), one);
        continue;
      }
      ChunkyFile result(systemFileSystem()), first(systemFileSystem()), second(systemFileSystem());
      test::writeFile(dir.file("before.chk"), one);
      ASSERT_EQ(result.open(dir.wide("one.chk")), kOpened);
      ASSERT_EQ(first.open(dir.wide("before.chk")), kOpened);
      ASSERT_EQ(second.open(dir.wide("two.chk")), kOpened);
      EXPECT_EQ(result.chunkCount(), first.chunkCount() + second.chunkCount());
    }
  }
}

}  // namespace
}  // namespace splicewell
