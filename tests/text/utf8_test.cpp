/*
 * Checks that counting, decoding, encoding and slicing agree on what one code point is, for valid
 * text and for broken bytes.
 */
#include <gtest/gtest.h>

#include "platform/text/utf8.h"

namespace ps {
namespace {

TEST(Utf8, CountsAndSlicesByCodePoint) {
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";  // a é € 😀 z
  EXPECT_EQ(CodePointCount(text), 5);
  EXPECT_EQ(DecodeUtf8(text), (std::u32string{U'a', 0xE9, 0x20AC, 0x1F600, U'z'}));
  EXPECT_EQ(EncodeUtf8(DecodeUtf8(text)), text);
  // The range is half open: 1 to 3 takes code points 1 and 2. An end past the text is clamped, and
  // a reversed range gives an empty string.
  EXPECT_EQ(Utf8Slice(text, 1, 3), "\xC3\xA9\xE2\x82\xAC");
  EXPECT_EQ(Utf8Slice(text, 3, 99), "\xF0\x9F\x98\x80z");
  EXPECT_EQ(Utf8Slice(text, 5, 5), "");
  EXPECT_EQ(Utf8Slice(text, 4, 2), "");
}

TEST(Utf8, MalformedBytesCountOneEach) {
  const struct {
    std::string bytes;
    int count;
  } cases[] = {
      {"\xFF", 1},         {"a\xC3", 2},  // truncated sequence
      {"\xE2\x82z", 3},                   // broken continuation: two bad bytes, then z
      {"\xC0\xAF", 2},                    // overlong encoding
      {"\xED\xA0\x80", 3},                // surrogate
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CodePointCount(c.bytes), c.count) << testing::PrintToString(c.bytes);
    // Counting and decoding must agree, or indices taken from one would miss in the other.
    EXPECT_EQ(DecodeUtf8(c.bytes).size(), static_cast<std::size_t>(c.count));
  }
}

}  // namespace
}  // namespace ps
