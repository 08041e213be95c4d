/*
 * Converts between UTF-8 bytes and code points, and counts and slices UTF-8 text by code point.
 * Decoding, counting and slicing step through the bytes with one shared decoder, so their indices
 * agree even on malformed input, where a rejected byte counts as one U+FFFD.
 */
#include "platform/text/utf8.h"

#include <algorithm>

namespace ps {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at text[pos]; returns the number of bytes used.
std::size_t DecodeOne(std::string_view text, std::size_t pos, char32_t& out) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0x80) {
    out = lead;
    return 1;
  }
  std::size_t length = 0;
  char32_t value = 0;
  // Smallest value that needs this length; a lower one is an overlong form, such as C0 80 for 0,
  // and is refused below.
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    out = kReplacement;
    return 1;
  }
  if (pos + length > text.size()) {
    out = kReplacement;
    return 1;
  }
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[pos + i]);
    // Using up one byte lets the offending byte be decoded afresh: E2 41 gives U+FFFD and then A.
    if ((next & 0xC0) != 0x80) {
      out = kReplacement;
      return 1;
    }
    // E2 82 AC builds 2, then 0x82, then 0x20AC.
    value = (value << 6) | (next & 0x3F);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    out = kReplacement;
    return 1;
  }
  out = value;
  return length;
}

}  // namespace

std::u32string DecodeUtf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    char32_t codepoint = 0;
    pos += DecodeOne(text, pos, codepoint);
    out.push_back(codepoint);
  }
  return out;
}

void AppendUtf8(std::string& out, char32_t c) {
  // Surrogates and values past U+10FFFF have no valid encoding, so the output stays well formed.
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string EncodeUtf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) AppendUtf8(out, c);
  return out;
}

int CodePointCount(std::string_view text) {
  int count = 0;
  for (std::size_t pos = 0; pos < text.size(); ++count) {
    char32_t ignored = 0;
    pos += DecodeOne(text, pos, ignored);
  }
  return count;
}

// A negative end matches no index and so means the end of the text; a begin past the end, or
// another end before begin, gives an empty string. For "aéb", 1 to 2 spans byte offsets 1 to 3 and
// returns "é".
std::string Utf8Slice(std::string_view text, int begin, int end) {
  std::size_t pos = 0;
  std::size_t from = text.size();
  std::size_t to = text.size();
  begin = std::max(begin, 0);
  for (int index = 0; pos <= text.size(); ++index) {
    if (index == begin) from = pos;
    if (index == end) {
      to = pos;
      break;
    }
    if (pos == text.size()) break;
    char32_t ignored = 0;
    pos += DecodeOne(text, pos, ignored);
  }
  if (to < from) return {};
  return std::string(text.substr(from, to - from));
}

}  // namespace ps
