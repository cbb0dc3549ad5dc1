/*
 * Converts between UTF-16 and UTF-8 one code point at a time. toUtf8 decodes with nextUtf16 and
 * encodes with appendUtf8, and its lossy flag chooses between failing the whole string and
 * substituting U+FFFD. utf8ToUtf16 validates each sequence (lead byte, continuation bytes, minimum
 * value, range, surrogates) before producing one or two units.
 */
#include "platform/utf.h"

#include <cstdint>

namespace splicewell {
namespace {

void appendUtf8(std::string* out, char32_t cp) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    // Four bytes hold up to 21 bits; for example, U+1F600 becomes F0 9F 98 80.
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Decodes one code point at text[*i], advancing *i. Returns false for an
// unpaired surrogate.
bool nextUtf16(std::u16string_view text, size_t* i, char32_t* cp) {
  char16_t unit = text[(*i)++];
  if (unit < 0xD800 || unit > 0xDFFF) {
    *cp = unit;
    return true;
  }
  // A low surrogate with no high one before it fails, and so does a high surrogate at the end of
  // the text.
  if (unit >= 0xDC00 || *i == text.size()) return false;
  char16_t low = text[*i];
  if (low < 0xDC00 || low > 0xDFFF) return false;
  ++*i;
  *cp = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (low - 0xDC00);
  return true;
}

std::string toUtf8(std::u16string_view text, bool lossy, bool* ok) {
  std::string out;
  // Every UTF-16 unit needs at least one byte, so text.size() is a lower bound.
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    char32_t cp;
    if (!nextUtf16(text, &i, &cp)) {
      if (!lossy) {
        *ok = false;
        return {};
      }
      // Only the bad unit is consumed; for a high surrogate followed by a non-surrogate, that next
      // unit is decoded on its own turn.
      cp = 0xFFFD;
    }
    appendUtf8(&out, cp);
  }
  *ok = true;
  return out;
}

}  // namespace

std::optional<std::string> utf16ToUtf8(std::u16string_view text) {
  bool ok = false;
  std::string out = toUtf8(text, false, &ok);
  if (!ok) return std::nullopt;
  return out;
}

std::string utf16ToUtf8Lossy(std::u16string_view text) {
  bool ok = false;
  return toUtf8(text, true, &ok);
}

std::optional<std::u16string> utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<uint8_t>(text[i]);
    size_t extra;
    char32_t cp;
    char32_t minimum;
    if (lead < 0x80) {
      extra = 0, cp = lead, minimum = 0;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1, cp = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2, cp = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3, cp = lead & 0x07, minimum = 0x10000;
    } else {
      return std::nullopt;
    }
    // Counts the bytes after the lead byte; i < size, so this cannot wrap below zero.
    if (text.size() - i - 1 < extra) return std::nullopt;
    for (size_t k = 1; k <= extra; ++k) {
      const auto cont = static_cast<uint8_t>(text[i + k]);
      if ((cont & 0xC0) != 0x80) return std::nullopt;
      cp = (cp << 6) | (cont & 0x3F);
    }
    // Rejects overlong forms (C0 80 decodes to 0, below 0x80), values above U+10FFFF, and encoded
    // surrogates.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    i += extra + 1;
    if (cp >= 0x10000) {
      // For example, U+1F600 minus 0x10000 is 0xF600, which gives D800 + 0x3D = D83D and DC00 +
      // 0x200 = DE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

}  // namespace splicewell
