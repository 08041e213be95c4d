#pragma once
// Software backend: draws into an RGBA8 image in memory, for headless runs
// and tests. Needs no display. Images are sampled nearest-neighbour at pixel
// centres; glyphs come from the faces' own coverage bitmaps.
//
// Frame sizes are clamped to 0..kMaxImageSide; draws outside the frame or
// the clip are cut, never an error.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/render/renderer.h"

namespace ps {

class SoftwareRenderer : public Renderer {
 public:
  void BeginFrame(int width, int height, Rgba8 clear) override;
  void FillRect(const RectF& rect, Rgba8 color) override;
  void DrawImage(const Texture& texture, const RectI& source, const RectF& dest,
                 const ImageDrawOptions& options) override;
  void DrawText(const TextLayout& layout, float x, float y, Rgba8 color) override;
  void SetClip(std::optional<RectI> clip) override;
  void EndFrame() override {}
  Image ReadFrame() override { return frame_; }

  const Image& frame() const { return frame_; }
  // The current frame as PNG; false with a reason in *error on failure.
  bool WriteScreenshot(const std::string& path, std::string* error = nullptr) const;

 private:
  // Pixel range [x0, x1) x [y0, y1) whose centres lie in rect, cut to the
  // frame and the clip.
  RectI Covered(const RectF& rect) const;
  // The first byte of pixel (x, y), which must lie in the frame.
  std::uint8_t* PixelAt(int x, int y);

  Image frame_;
  RectI clip_;
  // Per-column scratch of DrawImage, kept to spare an allocation per draw.
  std::vector<float> columnU_;
  std::vector<std::size_t> columnTexel_;
};

}  // namespace ps
