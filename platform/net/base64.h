#pragma once
// Base64 of bytes and back: the standard alphabet with "=" padding (voice
// frames on the wire) or the URL alphabet without padding (voice tokens).
// Decoding is for outside input: any character outside the alphabet, or a
// misplaced padding, fails.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ps::net {

enum class Base64Alphabet { Standard, Url };

std::string EncodeBase64(std::span<const std::uint8_t> bytes,
                         Base64Alphabet alphabet = Base64Alphabet::Standard);
bool DecodeBase64(std::string_view text, std::vector<std::uint8_t>& out,
                  Base64Alphabet alphabet = Base64Alphabet::Standard);

}  // namespace ps::net
