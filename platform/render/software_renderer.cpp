#include "platform/render/software_renderer.h"

#include <algorithm>
#include <cmath>

#include "platform/render/draw_geometry.h"

namespace ps {

void SoftwareRenderer::BeginFrame(int width, int height, Rgba8 clear) {
  if (frame_.width() == width && frame_.height() == height) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) frame_.Set(x, y, clear);
    }
  } else {
    frame_ = Image(width, height, clear);
  }
  SetClip(std::nullopt);
}

void SoftwareRenderer::SetClip(std::optional<RectI> clip) {
  const RectI whole{0, 0, frame_.width(), frame_.height()};
  if (!clip) {
    clip_ = whole;
    return;
  }
  clip_ = ClampRect(*clip, whole.width, whole.height);
}

RectI SoftwareRenderer::Covered(const RectF& rect) const {
  // Pixel i is covered when i + 0.5 lies in [x, x + width).
  auto first = [](float edge) {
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
  for (int y = area.y; y < area.y + area.height; ++y) {
    for (int x = area.x; x < area.x + area.width; ++x) {
      frame_.Set(x, y, BlendOver(frame_.At(x, y), color));
    }
  }
}

void SoftwareRenderer::DrawImage(const Texture& texture, const RectI& source, const RectF& dest,
                                 const ImageDrawOptions& options) {
  const Image& image = *texture.image();
  const RectI src = ClampRect(source, image.width(), image.height());
  if (src.width <= 0 || src.height <= 0) return;
  const RectF target = FittedRect(src, dest, options.preserveAspect);
  if (target.width <= 0 || target.height <= 0) return;
  const RectI area = Covered(target);
  for (int y = area.y; y < area.y + area.height; ++y) {
    const float v = (static_cast<float>(y) + 0.5f - target.y) / target.height;
    const int ty = std::clamp(src.y + static_cast<int>(v * static_cast<float>(src.height)), src.y,
                              src.y + src.height - 1);
    for (int x = area.x; x < area.x + area.width; ++x) {
      const float u = (static_cast<float>(x) + 0.5f - target.x) / target.width;
      if (!FillCovers(options, u, v)) continue;
      const int tx = std::clamp(src.x + static_cast<int>(u * static_cast<float>(src.width)), src.x,
                                src.x + src.width - 1);
      frame_.Set(x, y, BlendOver(frame_.At(x, y), Modulate(image.At(tx, ty), options.tint)));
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
    const int left = originX + static_cast<int>(glyph.x) + bitmap.left;
    const int top = originY + static_cast<int>(glyph.y) - bitmap.top;
    const int x0 = std::max(left, clip_.x);
    const int y0 = std::max(top, clip_.y);
    const int x1 = std::min(left + bitmap.width, clip_.x + clip_.width);
    const int y1 = std::min(top + bitmap.height, clip_.y + clip_.height);
    for (int py = y0; py < y1; ++py) {
      const std::size_t row = static_cast<std::size_t>((py - top) * bitmap.width);
      for (int px = x0; px < x1; ++px) {
        const std::uint8_t coverage = bitmap.alpha[row + static_cast<std::size_t>(px - left)];
        if (coverage == 0) continue;
        Rgba8 src = ink;
        src.a = static_cast<std::uint8_t>((ink.a * coverage + 127) / 255);
        frame_.Set(px, py, BlendOver(frame_.At(px, py), src));
      }
    }
  }
}

bool SoftwareRenderer::WriteScreenshot(const std::string& path, std::string* error) const {
  return SavePngFile(frame_, path, error);
}

}  // namespace ps
