// Conversions between UTF-8 and UTF-16. Both refuse ill-formed input
// (unpaired surrogates, overlong or truncated sequences).
#ifndef SPLICEWELL_PLATFORM_UTF_H_
#define SPLICEWELL_PLATFORM_UTF_H_

#include <optional>
#include <string>
#include <string_view>

namespace splicewell {

std::optional<std::string> utf16ToUtf8(std::u16string_view text);
std::optional<std::u16string> utf8ToUtf16(std::string_view text);

// For messages: ill-formed units become U+FFFD instead of failing.
std::string utf16ToUtf8Lossy(std::u16string_view text);

}  // namespace splicewell

#endif  // SPLICEWELL_PLATFORM_UTF_H_
