// A fresh folder per test, removed afterwards, and small file helpers.
#ifndef SPLICEWELL_TESTS_SUPPORT_TEMP_DIR_H_
#define SPLICEWELL_TESTS_SUPPORT_TEMP_DIR_H_

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace splicewell::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // A file in the folder; names and results are UTF-8 on every platform.
  std::string file(const std::string& name) const;
  // The same as a UTF-16 path for the core.
  std::u16string wide(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

std::u16string widen(const std::string& utf8);
// UTF-8 paths to and from the standard library's paths (which would take a
// std::string in the ANSI code page on Windows).
std::filesystem::path fromUtf8(const std::string& utf8);
std::string toUtf8(const std::filesystem::path& path);
// Whether this user can open the file for reading and writing. Root can,
// whatever its permissions, natively and under Wine.
bool canOpenForUpdate(const std::string& path);
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> readFile(const std::string& path);
bool fileExists(const std::string& path);

}  // namespace splicewell::test

#endif  // SPLICEWELL_TESTS_SUPPORT_TEMP_DIR_H_
