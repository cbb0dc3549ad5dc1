/*
 * Checks the UTF-16 and UTF-8 converters: strict conversion round-trips text and gives a false
 * result on ill-formed input in either direction, while the lossy UTF-16 direction puts a
 * replacement character in place of an unpaired surrogate.
 */
#include "platform/utf.h"

#include <gtest/gtest.h>

namespace splicewell {
namespace {

TEST(UtfTest, RoundTripsEveryPlane) {
  // One character for each UTF-8 length from one to four bytes; the last is a surrogate pair in
  // UTF-16.
  const std::u16string text = u"a\u00e9\u2605\U0001F600z";
  auto utf8 = utf16ToUtf8(text);
  ASSERT_TRUE(utf8);
  EXPECT_EQ(*utf8, "a\xC3\xA9\xE2\x98\x85\xF0\x9F\x98\x80z");
  auto back = utf8ToUtf16(*utf8);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, text);
}

TEST(UtfTest, RefusesIllFormedInput) {
  const std::u16string badUtf16[] = {u"\xD800", std::u16string(u"a\xDC00"),
                                     std::u16string(u"\xD800x")};
  for (const auto& text : badUtf16) EXPECT_FALSE(utf16ToUtf8(text));
  const std::string badUtf8[] = {"\xC0\xAF",         "\xE2\x98", "\xED\xA0\x80",
                                 "\xF4\x90\x80\x80", "\x80",     "\xFF"};
  for (const auto& text : badUtf8) EXPECT_FALSE(utf8ToUtf16(text)) << text;
}

TEST(UtfTest, LossyReplacesUnpairedSurrogates) {
  EXPECT_EQ(utf16ToUtf8Lossy(u"a\xD800"
                             u"b"),
            "a\xEF\xBF\xBD"
            "b");
}

}  // namespace
}  // namespace splicewell
