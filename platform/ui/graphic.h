#pragma once
// Graphics: the drawable widgets. Every graphic draws its RectTransform's
// rectangle (world bounds) with its colour, multiplied by the alpha of its
// cross-fade and of the CanvasGroups above it.
//
// Cross-fade: CrossFadeAlpha animates a rendered-alpha multiplier apart from
// `color`, linearly from its current value to `alpha` over `duration`
// seconds of the device's logical time (unscaled time with
// ignoreTimeScale). It is evaluated when read, so it needs no frame hook; a
// duration <= 0 sets it at once.
//
// Image: a sprite (or, without one, a plain rectangle of `color`), tinted by
// `color`, with an optional partial fill and aspect-preserving fit. RawImage
// draws a whole texture (or a uvRect part of it).
// Thread: main thread only.

#include <memory>
#include <optional>
#include <vector>

#include "platform/image/texture.h"
#include "platform/render/renderer.h"
#include "platform/scene/component.h"
#include "platform/ui/geometry.h"

namespace ps::ui {

class RectTransform;

// One draw of a frame, as the renderer will be asked for it. Frames whose
// lists compare equal look the same, which is how an idle frame is skipped.
struct DrawCommand {
  enum class Kind { Fill, Image, Text, Clip };
  Kind kind = Kind::Fill;
  RectF rect;  // frame pixels; for Text the top-left is (rect.x, rect.y)
  Rgba8 color = kWhite;
  std::shared_ptr<Texture> texture;
  std::uint64_t textureVersion = 0;
  RectI source;
  ImageDrawOptions options;
  std::shared_ptr<const TextLayout> layout;
  std::optional<RectI> clip;

  bool operator==(const DrawCommand& o) const;
};

// What a graphic needs to emit its draws.
struct DrawContext {
  RectF pixels;        // its world rect in frame pixels
  float alpha = 1.0f;  // cross-fade and groups, without color.a
  float scale = 1.0f;  // canvas units to frame pixels
  Vec2 size;           // its rect's size in canvas units
};

class Graphic : public Component {
 public:
  Color color = Color::White();
  bool raycastTarget = true;

  RectTransform* rectTransform() const;

  void CrossFadeAlpha(float alpha, double duration, bool ignoreTimeScale);
  // The cross-fade multiplier now.
  float renderedAlpha() const;
  // Sets the multiplier at once, ending a running cross-fade.
  void SetRenderedAlpha(float alpha);

  // Appends this graphic's draws.
  virtual void AppendDraw(std::vector<DrawCommand>& out, const DrawContext& ctx) = 0;

 private:
  double Now(bool unscaled) const;
  float fadeFrom_ = 1.0f;
  float fadeTo_ = 1.0f;
  double fadeStart_ = 0.0;
  double fadeDuration_ = 0.0;
  bool fadeUnscaled_ = false;
};

class Image : public Behaviour<Image, Graphic> {
 public:
  enum class Type { Simple, Filled };
  enum class FillMethod { Horizontal, Vertical, Radial360 };
  // Horizontal: Left 0, Right 1. Vertical: Bottom 0, Top 1. Radial: Top 0 only.
  std::optional<Sprite> sprite;
  Type type = Type::Simple;
  FillMethod fillMethod = FillMethod::Horizontal;
  float fillAmount = 1.0f;  // 0..1, used when type is Filled
  int fillOrigin = 0;
  bool fillClockwise = true;
  bool preserveAspect = false;

  void AppendDraw(std::vector<DrawCommand>& out, const DrawContext& ctx) override;
};

class RawImage : public Behaviour<RawImage, Graphic> {
 public:
  std::shared_ptr<Texture> texture;
  // The part of the texture drawn, in 0..1 of its size from the top-left.
  Rect uvRect{0.0f, 0.0f, 1.0f, 1.0f};

  void AppendDraw(std::vector<DrawCommand>& out, const DrawContext& ctx) override;
};

// A 1x1 white texture, drawn tinted for untextured partial fills.
const std::shared_ptr<Texture>& WhiteTexture();

}  // namespace ps::ui
