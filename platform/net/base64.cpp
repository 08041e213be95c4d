/*
 * Encoding packs three bytes into a 24-bit group and writes it as four letters; decoding shifts
 * six bits per letter into an accumulator and takes a byte out once eight are waiting. Both use
 * the table from Letters, where a letter's index is its six-bit value. The alphabet settles
 * padding too: "=" is written and accepted for Standard alone.
 */
#include "platform/net/base64.h"

namespace ps::net {

namespace {

const char* Letters(Base64Alphabet alphabet) {
  return alphabet == Base64Alphabet::Url
             ? "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"
             : "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

int ValueOf(const char* letters, char ch) {
  for (int i = 0; i < 64; ++i)
    if (letters[i] == ch) return i;
  return -1;
}

}  // namespace

std::string EncodeBase64(std::span<const std::uint8_t> in, Base64Alphabet alphabet) {
  const char* letters = Letters(alphabet);
  const bool pad = alphabet == Base64Alphabet::Standard;
  std::string out;
  out.reserve((in.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < in.size(); i += 3) {
    // Bytes past the end count as zero bits. The single byte 0x4D gives v = 0x4D0000, so indexes
    // 19 and 16: "TQ", then "==" when padding.
    const unsigned v = unsigned{in[i]} << 16 | (i + 1 < in.size() ? unsigned{in[i + 1]} << 8 : 0u) |
                       (i + 2 < in.size() ? unsigned{in[i + 2]} : 0u);
    out += letters[(v >> 18) & 63];
    out += letters[(v >> 12) & 63];
    if (i + 1 < in.size()) {
      out += letters[(v >> 6) & 63];
    } else if (pad) {
      out += '=';
    }
    if (i + 2 < in.size()) {
      out += letters[v & 63];
    } else if (pad) {
      out += '=';
    }
  }
  return out;
}

bool DecodeBase64(std::string_view text, std::vector<std::uint8_t>& out, Base64Alphabet alphabet) {
  const char* letters = Letters(alphabet);
  out.clear();
  if (alphabet == Base64Alphabet::Standard && text.size() % 4 != 0) return false;
  unsigned v = 0;
  int bits = 0;
  std::size_t pad = 0;
  for (char ch : text) {
    if (ch == '=' && alphabet == Base64Alphabet::Standard) {
      ++pad;
      continue;
    }
    const int value = ValueOf(letters, ch);
    // A letter after padding fails here. Bytes decoded before a failure stay in `out`.
    if (pad || value < 0) return false;
    v = (v << 6) | static_cast<unsigned>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>((v >> bits) & 0xff));
    }
  }
  return pad <= 2;
}

}  // namespace ps::net
