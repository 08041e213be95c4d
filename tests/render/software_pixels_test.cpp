// The software backend against a plain per-pixel renderer kept here as the
// reference: the fast row loops must give the very same bytes on every
// scene, blending rounding included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>

#include "platform/render/draw_geometry.h"
#include "platform/render/software_renderer.h"
#include "tests/text/system_fonts.h"

namespace ps {
namespace {

// dst = src * a + dst * (1 - a), each channel rounded to nearest.
Rgba8 ReferenceBlend(Rgba8 dst, Rgba8 src) {
  // Adding 127 before dividing by 255 rounds to nearest. With src 200, dst 100 and a = 128 the sum
  // is 25600 + 12700 = 38300, and (38300 + 127) / 255 gives 150. At a = 0 the result is exactly
  // dst, and at a = 255 exactly src.
  const int a = src.a;
  auto channel = [a](int s, int d) {
    return static_cast<std::uint8_t>((s * a + d * (255 - a) + 127) / 255);
  };
  // The result's alpha is source alpha plus what the source lets through of the old one: a = 128
  // over 200 gives 128 + 100 = 228. It cannot pass 255, because the second term is at most 255 -
  // a.
  return {channel(src.r, dst.r), channel(src.g, dst.g), channel(src.b, dst.b),
          static_cast<std::uint8_t>(a + (dst.a * (255 - a) + 127) / 255)};
}

// One pixel at a time through Image::At / Image::Set, the clip tested at
// every pixel.
class ReferenceRenderer : public Renderer {
 public:
  void BeginFrame(int width, int height, Rgba8 clear) override {
    // The frame is replaced before the clip is reset, since SetClip reads the size from frame_. A
    // clip from the previous frame does not carry over.
    frame_ = Image(width, height, clear);
    SetClip(std::nullopt);
  }
  void SetClip(std::optional<RectI> clip) override {
    // No clip is stored as the whole frame, so InClip needs no special case for it.
    clip_ = clip ? ClampRect(*clip, frame_.width(), frame_.height())
                 : RectI{0, 0, frame_.width(), frame_.height()};
  }
  void FillRect(const RectF& rect, Rgba8 color) override {
    // A rectangle with zero or negative size gives an end at or before its start, so the loops do
    // not run.
    const Span span = Covered(rect);
    for (int y = span.y0; y < span.y1; ++y) {
      for (int x = span.x0; x < span.x1; ++x) {
        if (InClip(x, y)) Blend(x, y, color);
      }
    }
  }
  void DrawImage(const Texture& texture, const RectI& source, const RectF& dest,
                 const ImageDrawOptions& options) override {
    const Image& image = *texture.image();
    const RectI src = ClampRect(source, image.width(), image.height());
    // With no texel left to sample, the clamps below would get an upper bound under their lower
    // one, which std::clamp does not allow.
    if (src.width <= 0 || src.height <= 0) return;
    const RectF target = FittedRect(src, dest, options.preserveAspect);
    // u and v below divide by these sizes.
    if (target.width <= 0 || target.height <= 0) return;
    const Span span = Covered(target);
    for (int y = span.y0; y < span.y1; ++y) {
      for (int x = span.x0; x < span.x1; ++x) {
        if (!InClip(x, y)) continue;
        // u and v place the pixel's centre within the target, from 0 to 1. For target.x = 10,
        // width 20 and x = 15, u is 5.5 / 20 = 0.275; with a source 7 texels wide that is 1.925,
        // so the texel src.x + 1 is read.
        const float u = (static_cast<float>(x) + 0.5f - target.x) / target.width;
        const float v = (static_cast<float>(y) + 0.5f - target.y) / target.height;
        // The fill is judged by the position in the target, not in the texture, and a pixel
        // outside it keeps what the frame already holds.
        if (!FillCovers(options, u, v)) continue;
        // The clamp holds the last texel when float rounding brings u up to 1.
        const int tx = std::clamp(src.x + static_cast<int>(u * static_cast<float>(src.width)),
                                  src.x, src.x + src.width - 1);
        const int ty = std::clamp(src.y + static_cast<int>(v * static_cast<float>(src.height)),
                                  src.y, src.y + src.height - 1);
        // The tint is applied to the texel first, so the blend uses the alpha that comes out of
        // Modulate.
        Blend(x, y, Modulate(image.At(tx, ty), options.tint));
      }
    }
  }
  void DrawText(const TextLayout& layout, float x, float y, Rgba8 color) override {
    // The origin is rounded once for the whole layout, so glyph bitmaps land on whole pixels and
    // are copied without resampling. std::round takes halves away from zero: 2.5 becomes 3 and
    // -2.5 becomes -3.
    const int originX = static_cast<int>(std::round(x));
    const int originY = static_cast<int>(std::round(y));
    for (const PlacedGlyph& glyph : layout.glyphs) {
      const GlyphBitmap& bitmap =
          layout.faces[static_cast<std::size_t>(glyph.face)]->Bitmap(glyph.codepoint);
      const Rgba8 ink = GlyphColor(glyph, color);
      // The cast drops any fraction of the glyph's offset. bitmap.top is subtracted because y
      // grows downward, so a larger value puts the glyph higher.
      const int left = originX + static_cast<int>(glyph.x) + bitmap.left;
      const int top = originY + static_cast<int>(glyph.y) - bitmap.top;
      for (int by = 0; by < bitmap.height; ++by) {
        for (int bx = 0; bx < bitmap.width; ++bx) {
          const int px = left + bx;
          const int py = top + by;
          // These loops are not cut to the frame the way Covered cuts its span, so this test is
          // also what keeps glyphs hanging over an edge away from frame_.
          if (!InClip(px, py)) continue;
          const int coverage = bitmap.alpha[static_cast<std::size_t>(by * bitmap.width + bx)];
          Rgba8 src = ink;
          // Coverage scales the ink's alpha and leaves its colour alone: alpha 128 at coverage 200
          // gives 25727 / 255 = 100. Coverage 0 leaves the pixel as it was.
          src.a = static_cast<std::uint8_t>((ink.a * coverage + 127) / 255);
          Blend(px, py, src);
        }
      }
    }
  }
  void EndFrame() override {}
  Image ReadFrame() override { return frame_; }

 private:
  // Pixels [x0, x1) x [y0, y1) whose centres lie in rect (i is covered when
  // i + 0.5 lies in [x, x + width)), cut to the frame only.
  struct Span {
    int x0, y0, x1, y1;
  };
  Span Covered(const RectF& rect) const {
    auto first = [](float edge) {
      // The value is limited before the cast, because converting a float outside the range of int
      // is undefined.
      return static_cast<int>(std::clamp(std::ceil(edge - 0.5f), -1e6f, 1e6f));
    };
    // For x = 2.5 and width 3 the span runs from 2 up to but not including 5, with centres 2.5,
    // 3.5 and 4.5. Both edges go through the same function, so rectangles sharing an edge neither
    // overlap nor leave a gap.
    return {std::max(first(rect.x), 0), std::max(first(rect.y), 0),
            std::min(first(rect.x + rect.width), frame_.width()),
            std::min(first(rect.y + rect.height), frame_.height())};
  }
  bool InClip(int x, int y) const {
    return x >= clip_.x && y >= clip_.y && x < clip_.x + clip_.width && y < clip_.y + clip_.height;
  }
  void Blend(int x, int y, Rgba8 src) { frame_.Set(x, y, ReferenceBlend(frame_.At(x, y), src)); }

  Image frame_;
  RectI clip_;
};

// Each draw goes to both renderers.
class Both {
 public:
  // Handing out the pair as a Renderer lets a test write each call once and have it reach both
  // backends in the same order.
  Renderer* operator->() { return &pair_; }
  Image Fast() { return pair_.fast.ReadFrame(); }
  Image Reference() { return pair_.reference.ReadFrame(); }

 private:
  struct Pair : Renderer {
    void BeginFrame(int width, int height, Rgba8 clear) override {
      fast.BeginFrame(width, height, clear);
      reference.BeginFrame(width, height, clear);
    }
    void FillRect(const RectF& rect, Rgba8 color) override {
      fast.FillRect(rect, color);
      reference.FillRect(rect, color);
    }
    void DrawImage(const Texture& texture, const RectI& source, const RectF& dest,
                   const ImageDrawOptions& options) override {
      fast.DrawImage(texture, source, dest, options);
      reference.DrawImage(texture, source, dest, options);
    }
    void DrawText(const TextLayout& layout, float x, float y, Rgba8 color) override {
      fast.DrawText(layout, x, y, color);
      reference.DrawText(layout, x, y, color);
    }
    void SetClip(std::optional<RectI> clip) override {
      fast.SetClip(clip);
      reference.SetClip(clip);
    }
    void EndFrame() override {}
    // Only the fast frame comes back here; comparisons go through Fast() and Reference() instead.
    Image ReadFrame() override { return fast.ReadFrame(); }

    SoftwareRenderer fast;
    ReferenceRenderer reference;
  } pair_;
};

// The first differing pixel, for the failure message.
std::string FirstDifference(const Image& got, const Image& want) {
  // Sizes are compared first, so the loop can read both images with the same coordinates.
  if (got.width() != want.width() || got.height() != want.height()) return "sizes differ";
  for (int y = 0; y < got.height(); ++y) {
    for (int x = 0; x < got.width(); ++x) {
      const Rgba8 a = got.At(x, y);
      const Rgba8 b = want.At(x, y);
      if (a != b) {
        return "at " + std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(a.r) +
               " " + std::to_string(a.g) + " " + std::to_string(a.b) + " " + std::to_string(a.a) +
               " instead of " + std::to_string(b.r) + " " + std::to_string(b.g) + " " +
               std::to_string(b.b) + " " + std::to_string(b.a);
      }
    }
  }
  return "";
}

// As a macro it reports the line of the calling test and still accepts more text through <<.
#define EXPECT_SAME_FRAME(both) EXPECT_EQ(FirstDifference((both).Fast(), (both).Reference()), "")

class SoftwarePixelsTest : public testing::Test {
 protected:
  // Alphas of the edge cases (none, full) as often as the rest.
  Rgba8 AnyColor() {
    // A braced list is evaluated left to right, so the channels take their random numbers in a
    // fixed order.
    Rgba8 c{Byte(), Byte(), Byte(), Byte()};
    switch (Int(0, 3)) {
      case 0:
        c.a = 0;
        break;
      case 1:
        c.a = 255;
        break;
      default:
        break;
    }
    return c;
  }
  std::uint8_t Byte() { return static_cast<std::uint8_t>(Int(0, 255)); }
  int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random_); }
  float Coord(float lo, float hi) {
    // Whole, half and arbitrary positions, so pixel centres fall on edges.
    const float f = std::uniform_real_distribution<float>(lo, hi)(random_);
    switch (Int(0, 2)) {
      case 0:
        return std::round(f);
      case 1:
        // This can go past hi, by up to 1: with hi = 80, a drawn 79.9 becomes 80.5.
        return std::round(f) + 0.5f;
      default:
        return f;
    }
  }
  RectF AnyRect(int width, int height) {
    // Starts reach outside the frame and sizes go below zero, so cut, empty and inverted
    // rectangles all can occur.
    return {Coord(-20, static_cast<float>(width)), Coord(-20, static_cast<float>(height)),
            Coord(-2, 80), Coord(-2, 60)};
  }
  std::optional<RectI> AnyClip(int width, int height) {
    if (Int(0, 2) == 0) return std::nullopt;
    // Clips too may hang over the frame or have a negative size.
    return RectI{Int(-10, width), Int(-10, height), Int(-5, width), Int(-5, height)};
  }

  // The fixed seed makes a failing scene come back on the next run. Each test gets a new fixture
  // and so starts the sequence afresh.
  std::mt19937 random_{20240611};
};

TEST_F(SoftwarePixelsTest, ClearAndRectsMatchThePerPixelPath) {
  Both both;
  // The sizes go in pairs: 100x80 twice, 137x91 twice, then 174x102 twice.
  for (int frame = 0; frame < 6; ++frame) {
    // Same size twice in a row, so the frame is cleared in place too.
    const int width = 100 + 37 * (frame / 2);
    const int height = 80 + 11 * (frame / 2);
    both->BeginFrame(width, height, AnyColor());
    for (int i = 0; i < 120; ++i) {
      if (i % 15 == 0) both->SetClip(AnyClip(width, height));
      both->FillRect(AnyRect(width, height), AnyColor());
    }
    EXPECT_SAME_FRAME(both) << "frame " << frame;
  }
  // An empty frame has no pixel to draw on, but both renderers must accept the calls and return
  // the same size.
  both->BeginFrame(0, 0, kWhite);
  both->FillRect({0, 0, 10, 10}, kWhite);
  EXPECT_SAME_FRAME(both);
}

TEST_F(SoftwarePixelsTest, ImagesMatchThePerPixelPath) {
  Image texels(7, 5);
  for (int y = 0; y < texels.height(); ++y) {
    for (int x = 0; x < texels.width(); ++x) texels.Set(x, y, AnyColor());
  }
  const auto texture = Texture::Create(std::move(texels), "noise");
  const FillMethod methods[] = {FillMethod::None, FillMethod::Horizontal, FillMethod::Vertical,
                                FillMethod::Radial360};
  Both both;
  both->BeginFrame(150, 110, {30, 60, 90, 200});
  for (int i = 0; i < 160; ++i) {
    if (i % 20 == 0) both->SetClip(AnyClip(150, 110));
    ImageDrawOptions options;
    options.tint = Int(0, 1) ? kWhite : AnyColor();
    options.fillMethod = methods[Int(0, 3)];
    // Amounts below 0 and above 1 are included on purpose, to compare how both handle the ends.
    options.fillAmount = std::uniform_real_distribution<float>(-0.2f, 1.2f)(random_);
    options.fillFromEnd = Int(0, 1) == 1;
    options.clockwise = Int(0, 1) == 1;
    options.preserveAspect = Int(0, 1) == 1;
    // The source may stick out of the 7x5 texture or be empty, which exercises the cut to the
    // image and the early return.
    const RectI source{Int(-2, 6), Int(-2, 4), Int(-1, 9), Int(-1, 7)};
    both->DrawImage(*texture, source, AnyRect(150, 110), options);
  }
  EXPECT_SAME_FRAME(both);
}

TEST_F(SoftwarePixelsTest, TextMatchesThePerPixelPath) {
  TextSettings settings;
  settings.text = "Pawn <color=#ff800080>half</color> <color=#20e0ff>stride</color> 42 Wg";
  settings.width = 140;
  settings.height = 60;
  Both both;
  both->BeginFrame(160, 120, {10, 20, 30, 255});
  for (int i = 0; i < 40; ++i) {
    if (i % 8 == 0) both->SetClip(AnyClip(160, 120));
    settings.fontSize = Int(8, 28);
    const TextLayout layout = LayoutText(settings, SystemFonts::Get());
    // Fractional positions exercise the rounding of the origin, and those near the limits push
    // glyphs over the frame's edges.
    both->DrawText(layout, Coord(-30, 150), Coord(-20, 110), AnyColor());
  }
  EXPECT_SAME_FRAME(both);
}

}  // namespace
}  // namespace ps
