/*
 * Draws into an RGBA8 image in memory, one row of pixels at a time. BeginFrame sizes or clears the
 * frame and resets the clip, which SetClip keeps inside the frame. Fills and images pass through
 * Covered, and text clips its own glyph boxes, so the row loops can address pixels without further
 * bounds tests. The blending helpers work on raw bytes and give the same results as BlendOver. The
 * per-column buffers are members, so their memory is reused from one image to the next.
 */
#include "platform/render/software_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/render/draw_geometry.h"

namespace ps {

namespace {

// x / 255 rounded down, without a division; exact for 0 <= x < 65535, which
// holds every sum below (at most 255 * 255 + 127).
constexpr std::uint32_t Div255(std::uint32_t x) {
  // For 254 the sum is 255, which shifts to 0; for 255 it is 256, which shifts to 1. The largest
  // product, 65025, gives 65280 >> 8 = 255.
  return (x + 1 + (x >> 8)) >> 8;
}

// Tries the whole range at compile time, so a changed formula fails to build. The bound is tight:
// 65535 would give 256 instead of 257.
constexpr bool Div255IsExact() {
  for (std::uint32_t x = 0; x < 65535; ++x) {
    if (Div255(x) != x / 255) return false;
  }
  return true;
}
static_assert(Div255IsExact());

// BlendOver with a fixed source, rewritten so that all four channels share
// one form: out = (k + dst * m) / 255 with m = 255 - a. For colour channels
// k = s * a + 127; for alpha, a + (d * m + 127) / 255 = (a * 255 + 127 +
// d * m) / 255 exactly, so k = a * 255 + 127. Bytes equal BlendOver's.
struct Blender {
  // Worked out once per source colour. Red 255 at alpha 128 gives k = 32767 and m = 127; over a
  // red of 200 that is 58167 / 255 = 228.
  explicit Blender(Rgba8 src)
      : k{src.r * src.a + 127u, src.g * src.a + 127u, src.b * src.a + 127u, src.a * 255u + 127u},
        m(255u - src.a) {}

  void Apply(std::uint8_t* p) const {
    p[0] = static_cast<std::uint8_t>(Div255(k[0] + p[0] * m));
    p[1] = static_cast<std::uint8_t>(Div255(k[1] + p[1] * m));
    p[2] = static_cast<std::uint8_t>(Div255(k[2] + p[2] * m));
    p[3] = static_cast<std::uint8_t>(Div255(k[3] + p[3] * m));
  }

  std::uint32_t k[4];
  std::uint32_t m;
};

void Store(std::uint8_t* p, Rgba8 c) {
  p[0] = c.r;
  p[1] = c.g;
  p[2] = c.b;
  p[3] = c.a;
}

void FillPixels(std::uint8_t* p, std::size_t count, Rgba8 c) {
  const std::uint8_t pattern[4] = {c.r, c.g, c.b, c.a};
  // Copying through memcpy puts no alignment demand on the byte pointer.
  for (std::size_t i = 0; i < count; ++i) std::memcpy(p + 4 * i, pattern, 4);
}

void BlendPixels(std::uint8_t* p, std::size_t count, const Blender& blender) {
  for (std::size_t i = 0; i < count; ++i) blender.Apply(p + 4 * i);
}

// One pixel over p; alpha 0 leaves it as it is and alpha 255 replaces it,
// exactly as the blend formula gives.
void BlendPixel(std::uint8_t* p, Rgba8 src) {
  if (src.a == 0) return;
  if (src.a == 255) {
    Store(p, src);
    return;
  }
  Blender(src).Apply(p);
}

}  // namespace

// The caller must pass a point inside the frame; nothing is tested here. The factors are widened
// first, so the product is not computed in int.
std::uint8_t* SoftwareRenderer::PixelAt(int x, int y) {
  return frame_.mutableBytes().data() +
         (static_cast<std::size_t>(y) * static_cast<std::size_t>(frame_.width()) +
          static_cast<std::size_t>(x)) *
             4;
}

void SoftwareRenderer::BeginFrame(int width, int height, Rgba8 clear) {
  // A frame of unchanged size keeps its buffer and is only refilled.
  if (frame_.width() == width && frame_.height() == height) {
    FillPixels(frame_.mutableBytes().data(), frame_.mutableBytes().size() / 4, clear);
  } else {
    frame_ = Image(width, height, clear);
  }
  // Comes after the frame has its size, because SetClip reads it to find the whole area.
  SetClip(std::nullopt);
}

void SoftwareRenderer::SetClip(std::optional<RectI> clip) {
  const RectI whole{0, 0, frame_.width(), frame_.height()};
  if (!clip) {
    clip_ = whole;
    return;
  }
  // A clip reaching past the frame is cut to it; PixelAt relies on this.
  clip_ = ClampRect(*clip, whole.width, whole.height);
}

// Both ends use the same rounding, so rects that share an edge neither overlap nor leave a gap.
// With x 1.5 and width 2, the ends are 1 and 3: pixels 1 and 2 are covered, and a neighbour
// starting at 3.5 begins with pixel 3.
RectI SoftwareRenderer::Covered(const RectF& rect) const {
  // Pixel i is covered when i + 0.5 lies in [x, x + width).
  auto first = [](float edge) {
    // Limited before the cast, since converting a float beyond int's range is undefined.
    return static_cast<int>(std::clamp(std::ceil(edge - 0.5f), -1e6f, 1e6f));
  };
  const int x0 = std::max(first(rect.x), clip_.x);
  const int y0 = std::max(first(rect.y), clip_.y);
  const int x1 = std::min(first(rect.x + rect.width), clip_.x + clip_.width);
  const int y1 = std::min(first(rect.y + rect.height), clip_.y + clip_.height);
  return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

void SoftwareRenderer::FillRect(const RectF& rect, Rgba8 color) {
  const RectI area = Covered(rect);
  if (area.width == 0 || area.height == 0 || color.a == 0) return;
  const auto count = static_cast<std::size_t>(area.width);
  const Blender blender(color);
  for (int y = area.y; y < area.y + area.height; ++y) {
    std::uint8_t* row = PixelAt(area.x, y);
    // At alpha 255 blending would yield the source colour anyway, so the row is simply filled.
    if (color.a == 255) {
      FillPixels(row, count, color);
    } else {
      BlendPixels(row, count, blender);
    }
  }
}

void SoftwareRenderer::DrawImage(const Texture& texture, const RectI& source, const RectF& dest,
                                 const ImageDrawOptions& options) {
  const Image& image = *texture.image();
  const RectI src = ClampRect(source, image.width(), image.height());
  if (src.width <= 0 || src.height <= 0) return;
  const RectF target = FittedRect(src, dest, options.preserveAspect);
  // The target's sides are divisors below, so they must be positive.
  if (target.width <= 0 || target.height <= 0) return;
  const RectI area = Covered(target);
  if (area.width == 0 || area.height == 0) return;

  // u and the texel column depend on x alone: worked out once per column,
  // with the same expressions as per pixel.
  const auto count = static_cast<std::size_t>(area.width);
  columnU_.resize(count);
  columnTexel_.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const int x = area.x + static_cast<int>(i);
    const float u = (static_cast<float>(x) + 0.5f - target.x) / target.width;
    columnU_[i] = u;
    // Takes the texel under the pixel's centre: four texels drawn two pixels wide give u 0.25 and
    // 0.75, so texels 1 and 3. The clamp holds the index inside the source rect should rounding
    // bring u to 1.
    columnTexel_[i] = static_cast<std::size_t>(std::clamp(
        src.x + static_cast<int>(u * static_cast<float>(src.width)), src.x, src.x + src.width - 1));
  }
  const bool everywhere = options.fillMethod == FillMethod::None;
  const bool untinted = options.tint == kWhite;  // Modulate by white is exact identity
  const std::uint8_t* texels = image.bytes().data();
  const auto texelsPerRow = static_cast<std::size_t>(image.width());

  for (int y = area.y; y < area.y + area.height; ++y) {
    const float v = (static_cast<float>(y) + 0.5f - target.y) / target.height;
    const int ty = std::clamp(src.y + static_cast<int>(v * static_cast<float>(src.height)), src.y,
                              src.y + src.height - 1);
    const std::uint8_t* texelRow = texels + static_cast<std::size_t>(ty) * texelsPerRow * 4;
    std::uint8_t* row = PixelAt(area.x, y);
    for (std::size_t i = 0; i < count; ++i) {
      // Tested at the pixel's centre, so a partial fill ends on a whole pixel without a softened
      // edge.
      if (!everywhere && !FillCovers(options, columnU_[i], v)) continue;
      const std::uint8_t* t = texelRow + columnTexel_[i] * 4;
      Rgba8 texel{t[0], t[1], t[2], t[3]};
      if (!untinted) texel = Modulate(texel, options.tint);
      BlendPixel(row + 4 * i, texel);
    }
  }
}

void SoftwareRenderer::DrawText(const TextLayout& layout, float x, float y, Rgba8 color) {
  const int originX = static_cast<int>(std::round(x));
  const int originY = static_cast<int>(std::round(y));
  for (const PlacedGlyph& glyph : layout.glyphs) {
    FontFace& face = *layout.faces[static_cast<std::size_t>(glyph.face)];
    const GlyphBitmap& bitmap = face.Bitmap(glyph.codepoint);
    if (bitmap.width <= 0) continue;
    const Rgba8 ink = GlyphColor(glyph, color);
    if (ink.a == 0) continue;  // every pixel would blend with alpha 0
    const int left = originX + static_cast<int>(glyph.x) + bitmap.left;
    const int top = originY + static_cast<int>(glyph.y) - bitmap.top;
    // Cuts the glyph's box to the clip by hand; its corners are already whole pixels, so Covered's
    // rounding is not needed.
    const int x0 = std::max(left, clip_.x);
    const int y0 = std::max(top, clip_.y);
    const int x1 = std::min(left + bitmap.width, clip_.x + clip_.width);
    const int y1 = std::min(top + bitmap.height, clip_.y + clip_.height);
    if (x0 >= x1 || y0 >= y1) continue;
    const auto count = static_cast<std::size_t>(x1 - x0);
    for (int py = y0; py < y1; ++py) {
      // Skips the rows and columns that the clip cut off: with left at -2 and the clip at 0,
      // reading starts at column 2 of the bitmap.
      const std::uint8_t* coverage =
          bitmap.alpha.data() + static_cast<std::size_t>((py - top) * bitmap.width + (x0 - left));
      std::uint8_t* row = PixelAt(x0, py);
      for (std::size_t i = 0; i < count; ++i) {
        if (coverage[i] == 0) continue;
        Rgba8 src = ink;
        // Coverage scales the ink's alpha with rounding: 128 at coverage 128 gives 64. The colour
        // stays as it is, because alpha is straight.
        src.a = static_cast<std::uint8_t>(Div255(ink.a * coverage[i] + 127u));
        BlendPixel(row + 4 * i, src);
      }
    }
  }
}

// Saves the frame as it stands; the pixels remain until the next BeginFrame.
bool SoftwareRenderer::WriteScreenshot(const std::string& path, std::string* error) const {
  return SavePngFile(frame_, path, error);
}

}  // namespace ps
