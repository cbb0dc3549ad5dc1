/*
 * Builds chunky files for tests that run a whole append: two small hand-made samples, a seeded
 * generator of large chained files, and a reference result. appendedResult writes both inputs into
 * a fresh temporary folder, runs the real Append command with the system file system and a
 * recording message box, and returns File 1's bytes only if the box showed the done text.
 */
#include "support/append_samples.h"

#include <stdexcept>
#include <string>

#include "app/append_command.h"
#include "support/recording_message_box.h"
#include "support/temp_dir.h"

namespace splicewell::test {

Bytes sampleFile1() {
  return buildFixture({
                          withNarrowName(chunk(fourcc("SCEN"), 1, "scene one",
                                               {{fourcc("ACTR"), 1, 0}, {fourcc("ACTR"), 2, 1}}),
                                         "stage"),
                          chunk(fourcc("ACTR"), 1, "KCDC actor one", {}, 1),
                          chunk(fourcc("ACTR"), 2, "1234POTH5678", {}, 1),
                          chunk(fourcc("TMPL"), 5),
                      })
      .bytes;
}

Bytes sampleFile2() {
  return buildFixture({
                          withWideName(chunk(fourcc("SCEN"), 3, "scene three",
                                             {{fourcc("ACTR"), 1, 0}, {fourcc("SNDS"), 9, 1}}),
                                       u"d\u00e9cor \u2605"),
                          chunk(fourcc("ACTR"), 1, "another actor", {}, 1),
                          chunk(fourcc("SNDS"), 9, "sound nine", {}, 1),
                          withNarrowName(chunk(fourcc("SNDS"), 4, "KCD2 sound four"), "loose"),
                      })
      .bytes;
}

Bytes appendedResult(const Bytes& file1, const Bytes& file2) {
  TempDir dir;
  writeFile(dir.file("one.chk"), file1);
  writeFile(dir.file("two.chk"), file2);
  RecordingMessageBox box;
  runAppend({systemFileSystem(), box}, nullptr, dir.wide("one.chk"), dir.wide("two.chk"));
  // Any other message means the command did not finish, so the bytes read back would not be an
  // append result.
  if (box.onlyText() != kDoneText) throw std::runtime_error("the reference append failed");
  return readFile(dir.file("one.chk"));
}

Bytes bulkyFile(uint32_t type, uint32_t count, size_t size, uint32_t seed) {
  std::vector<FixtureChunk> chunks;
  uint32_t state = seed;
  for (uint32_t i = 0; i < count; ++i) {
    std::string data(size, '\0');
    for (char& c : data) {
      // The 32-bit state advances with unsigned wrap-around and gives its top eight bits as each
      // byte, so one seed always gives the same data.
      state = state * 1103515245u + 12345u;
      c = static_cast<char>(state >> 24);
    }
    std::vector<FixtureRef> children;
    // Chunk numbers run from 1, and each chunk but the last names the next, i + 2. With count 3: 1
    // names 2, 2 names 3, 3 names none. The first has owner count 0, the rest 1.
    if (i + 1 < count) children.push_back({type, i + 2, 0});
    chunks.push_back(chunk(type, i + 1, std::move(data), std::move(children), i == 0 ? 0 : 1));
  }
  return buildFixture(chunks).bytes;
}

}  // namespace splicewell::test
