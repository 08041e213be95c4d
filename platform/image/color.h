#pragma once
// 8-bit RGBA colour, straight (not premultiplied) alpha.

#include <cstdint>

namespace ps {

struct Rgba8 {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 255;

  friend bool operator==(const Rgba8&, const Rgba8&) = default;
};

inline constexpr Rgba8 kWhite{255, 255, 255, 255};
inline constexpr Rgba8 kBlack{0, 0, 0, 255};
inline constexpr Rgba8 kTransparent{0, 0, 0, 0};

}  // namespace ps
