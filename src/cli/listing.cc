/*
 * Turns an open ChunkyFile into text for people: one line per chunk, optionally with its child
 * references, a single JSON document, or a one-line count. Types go through typeText, and names
 * and paths go through quoted after a lossy UTF-16 to UTF-8 conversion, so both listings show them
 * the same way.
 */
#include "cli/listing.h"

#include <cstdio>

#include "platform/utf.h"

namespace splicewell {
namespace {

// Any value other than narrow or wide prints as none.
const char* kindText(NameKind kind) {
  switch (kind) {
    case kNameNarrow:
      return "narrow";
    case kNameWide:
      return "wide";
    default:
      return "none";
  }
}

// Masks to the low byte, so the result is always two uppercase hex digits: 0x1F gives "1F".
std::string hexByte(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", value & 0xFF);
  return text;
}

// A string for JSON or for the text listing: quotes, backslashes and control
// characters escaped.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      out += "\\u00" + hexByte(c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

}  // namespace

std::string typeText(ChunkType type) {
  std::string text;
  // Walks bits 24–31 down to bits 0–7: 0x41420A43 gives AB\x0AC. The backslash is escaped too, so
  // a literal backslash in a type cannot be mistaken for the start of an escape.
  for (int shift = 24; shift >= 0; shift -= 8) {
    const unsigned byte = (type >> shift) & 0xFF;
    if (byte < 0x20 || byte > 0x7E || byte == '\\') {
      text += "\\x" + hexByte(byte);
    } else {
      text += static_cast<char>(byte);
    }
  }
  return text;
}

std::string summary(const ChunkyFile& document) {
  uint64_t references = 0;
  // References are summed in 64 bits across all chunks.
  for (const ChunkEntry& entry : document.chunks()) references += entry.children.size();
  return std::to_string(document.chunks().size()) + " chunks, " + std::to_string(references) +
         " child references, " + std::to_string(document.typeNumbers().rows().size()) + " types";
}

void listText(const ChunkyFile& document, bool children, std::ostream& out) {
  for (const ChunkEntry& entry : document.chunks()) {
    out << typeText(entry.type) << ' ' << entry.number << " size=" << entry.dataSize()
        << " owners=" << entry.ownerCount << " children=" << entry.children.size() << " flags=0x"
        << hexByte(entry.fileFlags) << " name=" << kindText(entry.nameKind);
    // The name appears only for chunks that have one; listJson writes the name field for every
    // chunk.
    if (entry.nameKind != kNameNone) out << ' ' << quoted(utf16ToUtf8Lossy(entry.name));
    out << '\n';
    if (!children) continue;
    for (const ChildRef& ref : entry.children) {
      out << "  -> " << typeText(ref.type) << ' ' << ref.number << " id=" << ref.childId << '\n';
    }
  }
}

void listJson(const ChunkyFile& document, std::ostream& out) {
  out << "{\"path\":" << quoted(utf16ToUtf8Lossy(document.path())) << ",\"chunks\":[";
  bool firstChunk = true;
  for (const ChunkEntry& entry : document.chunks()) {
    // A comma goes before every element but the first, which keeps the arrays valid JSON.
    if (!firstChunk) out << ',';
    firstChunk = false;
    // typeValue gives the raw number beside the escaped text. The flags are cast to unsigned so
    // they print as a number even if the field is a character type.
    out << "\n{\"type\":" << quoted(typeText(entry.type)) << ",\"typeValue\":" << entry.type
        << ",\"number\":" << entry.number << ",\"dataSize\":" << entry.dataSize()
        << ",\"ownerCount\":" << entry.ownerCount << ",\"childCount\":" << entry.children.size()
        << ",\"flags\":" << static_cast<unsigned>(entry.fileFlags)
        << ",\"nameKind\":" << quoted(kindText(entry.nameKind))
        << ",\"name\":" << quoted(utf16ToUtf8Lossy(entry.name)) << ",\"children\":[";
    bool firstChild = true;
    for (const ChildRef& ref : entry.children) {
      if (!firstChild) out << ',';
      firstChild = false;
      out << "{\"type\":" << quoted(typeText(ref.type)) << ",\"typeValue\":" << ref.type
          << ",\"number\":" << ref.number << ",\"childId\":" << ref.childId << '}';
    }
    out << "]}";
  }
  out << "\n]}\n";
}

}  // namespace splicewell
