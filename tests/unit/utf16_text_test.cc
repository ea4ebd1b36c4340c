// Names between UTF-8 and the UTF-16 of the Windows wide calls: every name
// the system can hold must come back unchanged, lone surrogates included.
#include "host/native/os/utf16_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace parcelmix::native {
namespace {

TEST(Utf16Text, ConvertsEveryPlaneBothWays) {
  const std::pair<std::u16string, std::string> cases[] = {
      {u"", ""},
      {u"img_0042", "img_0042"},
      {u"caf\u00e9", "caf\xc3\xa9"},
      {u"\u56fe\u50cf", "\xe5\x9b\xbe\xe5\x83\x8f"},
      {u"\U0001F600.jpg", "\xf0\x9f\x98\x80.jpg"},
      {u"\u007f\u0080\u07ff\u0800\uffff", "\x7f\xc2\x80\xdf\xbf\xe0\xa0\x80\xef\xbf\xbf"},
  };
  for (const auto& [units, bytes] : cases) {
    EXPECT_EQ(utf8_from_utf16(units), bytes);
    EXPECT_EQ(utf16_from_utf8(bytes), units);
  }
}

TEST(Utf16Text, LoneSurrogatesRoundTrip) {
  const std::u16string names[] = {
      std::u16string(1, char16_t(0xD800)),
      std::u16string(1, char16_t(0xDFFF)) + u"x",
      // A low surrogate before a high one is two lone ones, not a pair.
      std::u16string{char16_t(0xDC00), char16_t(0xD800)},
      u"a" + std::u16string(1, char16_t(0xDBFF)),
  };
  for (const auto& name : names) EXPECT_EQ(utf16_from_utf8(utf8_from_utf16(name)), name);
  EXPECT_EQ(utf8_from_utf16(std::u16string(1, char16_t(0xD800))), "\xed\xa0\x80");
}

TEST(Utf16Text, BytesThatAreNoUtf8BecomeReplacementCharacters) {
  const std::pair<std::string, std::u16string> cases[] = {
      {"\xe9t\xe9", u"\ufffdt\ufffd"},       // Latin-1, not UTF-8
      {"\xc0\xaf", u"\ufffd\ufffd"},         // an overlong "/"
      {"a\xe5\x9b", u"a\ufffd\ufffd"},       // cut short
      {"\xf4\x90\x80\x80", u"\ufffd\ufffd\ufffd\ufffd"},  // beyond U+10FFFF
  };
  for (const auto& [bytes, units] : cases) EXPECT_EQ(utf16_from_utf8(bytes), units) << bytes;
}

}  // namespace
}  // namespace parcelmix::native
