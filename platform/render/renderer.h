#pragma once
// Renderer: the drawing interface of the interface widgets. Coordinates are
// frame pixels, origin top-left, y down; a pixel is covered when its centre
// lies inside a rect. Colours are straight-alpha RGBA8 and every draw is
// alpha blended over what is there (dst = src * a + dst * (1 - a)).
//
// One frame: BeginFrame, draws, optional ReadFrame, EndFrame. Backends:
// SoftwareRenderer (headless, screenshots) and SdlRenderer (window); both
// draw text from the same TextLayout, so a text is laid out identically on
// both.
//
// Thread: main thread only. Textures and layouts are borrowed for the call;
// a backend may keep copies keyed by texture id / face id.

#include <memory>
#include <optional>

#include "platform/image/color.h"
#include "platform/image/image.h"
#include "platform/image/texture.h"
#include "platform/text/text_layout.h"

namespace ps {

// Partial fills as for progress bars and countdown rings; the amount is
// clamped to 0..1.
enum class FillMethod { None, Horizontal, Vertical, Radial360 };

struct ImageDrawOptions {
  Rgba8 tint = kWhite;  // multiplies the texels, alpha included
  FillMethod fillMethod = FillMethod::None;
  float fillAmount = 1.0f;
  // Horizontal fills grow from the left (from the right when true);
  // vertical fills from the bottom (from the top when true).
  bool fillFromEnd = false;
  // Radial fills start at the top centre and turn clockwise (counter-
  // clockwise when false).
  bool clockwise = true;
  // Scale the image to fit the rect with its own aspect ratio, centred.
  bool preserveAspect = false;
};

class Renderer {
 public:
  virtual ~Renderer() = default;

  // Starts a frame of width x height pixels cleared to `clear`; removes the
  // clip rect.
  virtual void BeginFrame(int width, int height, Rgba8 clear) = 0;
  virtual void FillRect(const RectF& rect, Rgba8 color) = 0;
  // `source` in texture pixels (clipped to the texture); an empty texture
  // or rect draws nothing.
  virtual void DrawImage(const Texture& texture, const RectI& source, const RectF& dest,
                         const ImageDrawOptions& options) = 0;
  // Glyphs at (x, y) + their layout positions, with the layout's tag colours
  // or `color`; a tag colour's alpha is multiplied by color.a.
  virtual void DrawText(const TextLayout& layout, float x, float y, Rgba8 color) = 0;
  // Later draws only touch pixels inside `clip` (frame pixels); nullopt
  // removes it.
  virtual void SetClip(std::optional<RectI> clip) = 0;
  virtual void EndFrame() = 0;
  // The pixels drawn so far in this frame (call before EndFrame; the
  // software backend also keeps the last ended frame). Empty on failure.
  virtual Image ReadFrame() = 0;
  // The last ended frame is no longer wholly on screen (a window uncovered,
  // resized or restored): the next frame must be drawn even if it shows the
  // same. Cleared by BeginFrame.
  virtual bool frameLost() const { return false; }

  void DrawSprite(const Sprite& sprite, const RectF& dest, const ImageDrawOptions& options);
};

}  // namespace ps
