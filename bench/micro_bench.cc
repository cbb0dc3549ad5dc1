// Micro-benchmarks of the three stages of an append: opening a file (the
// reader), appending one open document to another (the merge), and writing
// the result (the writer). Pairs are generated once per shape in a
// memory-backed folder where there is one.
//
//   build/bench/bench/splicewell_micro_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "bench/pair_generator.h"
#include "chunky/chunky_file.h"
#include "merge/append_merge.h"
#include "platform/utf.h"

namespace splicewell::bench {
namespace {

class Pairs {
 public:
  Pairs() {
    const std::filesystem::path shm = "/dev/shm";
    folder_ = (std::filesystem::is_directory(shm) ? shm : std::filesystem::temp_directory_path()) /
              ("splicewell-micro-bench." + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
  }
  ~Pairs() { std::filesystem::remove_all(folder_); }

  // The two files of a pair of `chunks` chunks per file with data of about
  // `dataSize` bytes, made on first use.
  std::pair<std::u16string, std::u16string> get(uint32_t chunks, uint32_t dataSize) {
    const std::string stem =
        (folder_ / (std::to_string(chunks) + "x" + std::to_string(dataSize))).string();
    if (made_.insert({chunks, dataSize}).second) {
      PairShape shape;
      shape.chunks = chunks;
      shape.dataSize = dataSize;
      writeChunkyPair(shape, stem + "-1.chk", stem + "-2.chk");
    }
    return {*utf8ToUtf16(stem + "-1.chk"), *utf8ToUtf16(stem + "-2.chk")};
  }
  std::u16string output() const { return *utf8ToUtf16((folder_ / "out.chk").string()); }

 private:
  std::filesystem::path folder_;
  std::set<std::pair<uint32_t, uint32_t>> made_;
};

Pairs& pairs() {
  static Pairs instance;
  return instance;
}

// The two files of a pair, opened for reading.
struct OpenPair {
  OpenPair(const std::u16string& path1, const std::u16string& path2) {
    one.openForReading(path1);
    two.openForReading(path2);
  }
  ChunkyFile one{systemFileSystem()};
  ChunkyFile two{systemFileSystem()};
};

void BM_Open(benchmark::State& state) {
  const auto [path1, path2] = pairs().get(static_cast<uint32_t>(state.range(0)), 64);
  for (auto _ : state) {
    ChunkyFile document(systemFileSystem());
    if (document.openForReading(path1) != kOpened) state.SkipWithError("cannot open");
    benchmark::DoNotOptimize(document.chunkCount());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Merge(benchmark::State& state) {
  const auto [path1, path2] = pairs().get(static_cast<uint32_t>(state.range(0)), 64);
  for (auto _ : state) {
    state.PauseTiming();
    auto pair = std::make_unique<OpenPair>(path1, path2);
    state.ResumeTiming();
    appendDocument(pair->one, pair->two);
    state.PauseTiming();
    pair.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Writes the merged document to another file; range(1) is the data size.
void BM_Write(benchmark::State& state) {
  const auto [path1, path2] =
      pairs().get(static_cast<uint32_t>(state.range(0)), static_cast<uint32_t>(state.range(1)));
  int64_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto pair = std::make_unique<OpenPair>(path1, path2);
    appendDocument(pair->one, pair->two);
    state.ResumeTiming();
    if (pair->one.saveToPath(pairs().output()) != kSaved) state.SkipWithError("cannot save");
    state.PauseTiming();
    FileStream* written = pair->one.file();
    bytes += written->seek(0, SeekOrigin::kEnd) ? written->tell() : 0;
    pair.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * 2);
  state.SetBytesProcessed(bytes);
}

BENCHMARK(BM_Open)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Merge)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write)
    ->Args({10000, 64})
    ->Args({100000, 64})
    ->Args({2000, 51200})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace splicewell::bench

BENCHMARK_MAIN();
