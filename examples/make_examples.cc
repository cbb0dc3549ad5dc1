// Makes the two example chunky files shipped in examples/: a small stage
// (File 1) and a set of props to append to it (File 2). They share the types
// ACTR and PROP, so appending renumbers; SOND exists only in the props file.
//
//   make_examples OUTPUT_FOLDER
#include <cstdio>
#include <string>
#include <vector>

#include "chunky/chunky_file.h"
#include "chunky/empty_file.h"
#include "platform/utf.h"

using namespace splicewell;

namespace {

// SCEN and PATH occur only in the stage file, SOND only in the props file.
constexpr ChunkType kScene = fourCc("SCEN");
constexpr ChunkType kActor = fourCc("ACTR");
constexpr ChunkType kProp = fourCc("PROP");
constexpr ChunkType kSound = fourCc("SOND");
constexpr ChunkType kPath = fourCc("PATH");

// wide chooses the UTF-16 name section over the narrow one.
struct Chunk {
  ChunkType type;
  ChunkNumber number;
  std::u16string name;
  bool wide;
  std::string data;
  std::vector<ChildRef> children;
};

// Writes an empty file with the header, opens it, adds each chunk in list order and saves over the
// same path; returns false at the first failing step, which can leave the empty file behind.
bool make(const std::string& path, const HeaderValues& header, const std::vector<Chunk>& chunks) {
  FileSystem& fileSystem = systemFileSystem();
  const std::u16string widePath = *utf8ToUtf16(path);
  if (!writeEmptyChunkyFile(fileSystem, widePath, header)) return false;
  ChunkyFile document(fileSystem);
  if (document.open(widePath) != kOpened) return false;
  for (const Chunk& chunk : chunks) {
    if (!document.addChunk(chunk.type, chunk.number, chunk.name, chunk.wide,
                           reinterpret_cast<const uint8_t*>(chunk.data.data()),
                           static_cast<uint32_t>(chunk.data.size()), chunk.children)) {
      return false;
    }
  }
  return document.saveToPath(widePath) == kSaved;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_examples OUTPUT_FOLDER\n");
    return 2;
  }
  const std::string folder = std::string(argv[1]) + "/";
  // Creator SPLW, versions 5 and 4 and byte order A, the same versions the benchmark generator
  // writes.
  const HeaderValues header{fourCc("SPLW"), 5, 4, kByteOrderA};

  // Some data begin with KCDC or carry POTH at bytes 4..7, and PATH 1 has an empty name and no
  // data, so those cases all occur.
  const std::vector<Chunk> stage = {
      {kScene,
       1,
       u"Opening scene",
       false,
       "scene one",
       {{kActor, 1, 0}, {kActor, 2, 1}, {kProp, 1, 2}}},
      {kActor, 1, u"Ringmaster", false, "KCDC compressed actor", {{kPath, 1, 0}}},
      {kActor, 2, u"Clown", false, "actor two", {}},
      {kProp, 1, u"Big top", false, "propPOTH tent", {}},
      {kPath, 1, u"", false, "", {}},
  };
  // Listed out of key order; PROP 1 collides with the stage's PROP 1, and references point at
  // chunks stored later in the list.
  const std::vector<Chunk> props = {
      {kProp, 3, u"Trapeze", false, "swinging bar", {{kSound, 20, 0}}},
      {kProp, 1, u"Caf\u00e9 table", true, "table", {{kProp, 3, 0}}},
      {kActor, 7, u"Acrobat \u2605", false, "KCD2 acrobat", {{kProp, 1, 0}, {kSound, 21, 1}}},
      {kSound, 21, u"Applause", false, "clap clap clap", {}},
      {kSound, 20, u"Creak", false, "creak", {}},
  };
  // The props file is not attempted when the stage file fails.
  if (!make(folder + "stage.chk", header, stage) || !make(folder + "props.chk", header, props)) {
    std::fprintf(stderr, "make_examples: could not write the examples\n");
    return 1;
  }
  return 0;
}
