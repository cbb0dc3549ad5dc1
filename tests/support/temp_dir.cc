/*
 * Gives each test its own randomly named folder under the system temp directory, and removes the
 * folder with everything in it when the TempDir is destroyed. Paths pass between test code and
 * std::filesystem as UTF-8 through fromUtf8 and toUtf8, and the file helpers build on those two
 * functions.
 */
#include "support/temp_dir.h"

#include <fstream>
#include <random>
#include <stdexcept>

#include "platform/utf.h"

namespace splicewell::test {

TempDir::TempDir() {
  std::random_device random;
  const auto base = std::filesystem::temp_directory_path();
  // create_directory returns false when the name already exists, so a collision just draws another
  // name; after 100 collisions construction throws.
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = base / ("splicewell-test-" + std::to_string(random()));
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ignored;
#ifdef _WIN32
  // Windows deletes no read-only file: clear the attribute first.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add, ignored);
  }
#endif
  // owner_all lets remove_all enter and clear the folder even if a test took permissions away from
  // it. Every error is ignored, so the destructor never throws.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::file(const std::string& name) const {
  // Both directions go through UTF-8 conversion, so non-ASCII names come through intact on every
  // platform.
  return toUtf8(path_ / fromUtf8(name));
}

std::u16string TempDir::wide(const std::string& name) const {
  return widen(file(name));
}

std::u16string widen(const std::string& utf8) {
  auto wide = utf8ToUtf16(utf8);
  // Invalid UTF-8 throws instead of yielding an empty or partial path.
  if (!wide) throw std::runtime_error("not UTF-8: " + utf8);
  return *wide;
}

std::filesystem::path fromUtf8(const std::string& utf8) {
  // Building the path from std::u8string makes the standard library read the bytes as UTF-8 rather
  // than in the native narrow encoding.
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string toUtf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

bool canOpenForUpdate(const std::string& path) {
  // Opening with in|out fails on a missing file or on one that this user cannot both read and
  // write, and is_open reports that.
  std::fstream file(fromUtf8(path), std::ios::in | std::ios::out | std::ios::binary);
  return file.is_open();
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(fromUtf8(path), std::ios::binary | std::ios::trunc);
  // trunc creates or empties the file. A failure in either the open or the write leaves the stream
  // failed, which then throws.
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::vector<uint8_t> readFile(const std::string& path) {
  // The stream opens at the end so that tellg gives the size, and seekg(0) returns to the start
  // for the single read.
  std::ifstream in(fromUtf8(path), std::ios::binary | std::ios::ate);
  if (!in) throw std::runtime_error("cannot read " + path);
  // In one piece: byte by byte is slow on the megabyte files of some tests.
  std::vector<uint8_t> bytes(static_cast<size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
  // A short read sets failbit, so getting fewer bytes than the size throws.
  if (!in) throw std::runtime_error("cannot read " + path);
  return bytes;
}

bool fileExists(const std::string& path) {
  std::error_code ignored;
  // symlink_status does not follow links, so a dangling symbolic link counts as existing.
  return std::filesystem::exists(std::filesystem::symlink_status(fromUtf8(path), ignored));
}

}  // namespace splicewell::test
