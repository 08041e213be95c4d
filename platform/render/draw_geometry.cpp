/*
 * Pure functions that place an image in its rect, decide which of its points a partial fill shows,
 * and do the 8-bit arithmetic of tinting and blending. The software backend asks FillCovers per
 * pixel; the SDL backend cuts its fills as geometry and shares FittedRect and GlyphColor. No state
 * is kept between calls.
 */
#include "platform/render/draw_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ps {

namespace {
// The 127 rounds to nearest: 128 * 128 gives 16511 / 255 = 64. 255 is an exact identity, so a
// white tint changes nothing.
std::uint8_t Mul(std::uint8_t a, std::uint8_t b) {
  return static_cast<std::uint8_t>((a * b + 127) / 255);
}
}  // namespace

RectF FittedRect(const RectI& source, const RectF& dest, bool preserveAspect) {
  if (!preserveAspect || source.width <= 0 || source.height <= 0 || dest.width <= 0 ||
      dest.height <= 0) {
    return dest;
  }
  // The smaller ratio makes both sides fit: 100x50 in 200x200 scales by 2 to 200x100, placed 50
  // down.
  const float scale = std::min(dest.width / static_cast<float>(source.width),
                               dest.height / static_cast<float>(source.height));
  const float width = static_cast<float>(source.width) * scale;
  const float height = static_cast<float>(source.height) * scale;
  return {dest.x + (dest.width - width) / 2, dest.y + (dest.height - height) / 2, width, height};
}

bool FillCovers(const ImageDrawOptions& options, float u, float v) {
  const float amount = std::clamp(options.fillAmount, 0.0f, 1.0f);
  switch (options.fillMethod) {
    case FillMethod::None:
      return true;
    case FillMethod::Horizontal:
      return options.fillFromEnd ? u >= 1.0f - amount : u <= amount;
    case FillMethod::Vertical:
      return options.fillFromEnd ? v <= amount : v >= 1.0f - amount;
    case FillMethod::Radial360: {
      if (amount >= 1.0f) return true;
      const float dx = u - 0.5f;
      const float dy = v - 0.5f;
      // Angle from the top centre, clockwise on screen, in turns 0..1.
      float turn = std::atan2(dx, -dy) / (2.0f * std::numbers::pi_v<float>);
      if (turn < 0.0f) turn += 1.0f;
      // Turn 0 stays 0, so the top centre remains the start in both directions.
      if (!options.clockwise) turn = turn == 0.0f ? 0.0f : 1.0f - turn;
      // Without the second test, an amount of 0 would still show the line at turn 0.
      return turn <= amount && amount > 0.0f;
    }
  }
  return true;
}

Rgba8 BlendOver(Rgba8 dst, Rgba8 src) {
  const int a = src.a;
  auto channel = [a](int s, int d) {
    return static_cast<std::uint8_t>((s * a + d * (255 - a) + 127) / 255);
  };
  return {channel(src.r, dst.r), channel(src.g, dst.g), channel(src.b, dst.b),
          static_cast<std::uint8_t>(a + (dst.a * (255 - a) + 127) / 255)};
}

Rgba8 Modulate(Rgba8 color, Rgba8 tint) {
  return {Mul(color.r, tint.r), Mul(color.g, tint.g), Mul(color.b, tint.b), Mul(color.a, tint.a)};
}

Rgba8 GlyphColor(const PlacedGlyph& glyph, Rgba8 color) {
  if (!glyph.color) return color;
  Rgba8 tagged = *glyph.color;
  tagged.a = Mul(tagged.a, color.a);
  return tagged;
}

}  // namespace ps
