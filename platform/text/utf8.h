#pragma once
// UTF-8 helpers in the one index unit of the text code: Unicode code points
// of the text as given. A malformed byte sequence decodes to one U+FFFD per
// offending byte, so every byte string has a well-defined code-point count.

#include <string>
#include <string_view>
#include <vector>

namespace ps {

std::u32string DecodeUtf8(std::string_view text);
std::string EncodeUtf8(std::u32string_view text);
void AppendUtf8(std::string& out, char32_t codepoint);
int CodePointCount(std::string_view text);
// Code points [begin, end) of text, clamped to the text.
std::string Utf8Slice(std::string_view text, int begin, int end);

}  // namespace ps
