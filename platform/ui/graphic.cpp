/*
 * Turns images into draw commands and computes the cross-fade multiplier. A fade is stored as two
 * end values, a start time and a duration, and is worked out from the clock when it is read. Each
 * AppendDraw multiplies the context's alpha into the colour and appends at most one command, none
 * if the result is fully transparent. Commands are compared by the fields their kind uses.
 */
#include "platform/ui/graphic.h"

#include <cmath>

#include "platform/scene/object.h"
#include "platform/ui/rect_transform.h"

namespace ps::ui {
namespace {

// Colour alpha 0.5 under a context alpha of 0.5 gives 0.25, stored as 64.
Rgba8 Tint(Color color, float alpha) {
  return color.WithAlpha(color.a * alpha).ToRgba8();
}

}  // namespace

bool DrawCommand::operator==(const DrawCommand& o) const {
  if (kind != o.kind || !(rect == o.rect) || !(color == o.color)) return false;
  switch (kind) {
    case Kind::Fill:
      return true;
    case Kind::Image:
      return texture == o.texture && textureVersion == o.textureVersion && source == o.source &&
             options.tint == o.options.tint && options.fillMethod == o.options.fillMethod &&
             options.fillAmount == o.options.fillAmount &&
             options.fillFromEnd == o.options.fillFromEnd &&
             options.clockwise == o.options.clockwise &&
             options.preserveAspect == o.options.preserveAspect;
    case Kind::Text:
      // This compares pointers: two separate layouts with the same content count as different.
      return layout == o.layout;
    case Kind::Clip:
      return clip == o.clip;
  }
  return false;
}

RectTransform* Graphic::rectTransform() const {
  return GetComponent<RectTransform>();
}

double Graphic::Now(bool unscaled) const {
  return unscaled ? time().unscaledTime() : time().time();
}

void Graphic::CrossFadeAlpha(float alpha, double duration, bool ignoreTimeScale) {
  // Must be read before the other fade fields are overwritten, since it depends on them. A fade
  // from 1 to 0 interrupted halfway thus continues from 0.5 without a jump.
  fadeFrom_ = renderedAlpha();
  fadeTo_ = std::clamp(alpha, 0.0f, 1.0f);
  fadeUnscaled_ = ignoreTimeScale;
  fadeStart_ = Now(ignoreTimeScale);
  // A NaN or infinite duration counts as zero, which ends the fade at once.
  fadeDuration_ = std::isfinite(duration) ? std::max(0.0, duration) : 0.0;
}

float Graphic::renderedAlpha() const {
  // Returning here also keeps the division below from a zero duration. Later, 0.5 s into a 2 s
  // fade from 1 to 0, t is 0.25 and the result 0.75.
  if (fadeDuration_ <= 0.0) return fadeTo_;
  const double t = (Now(fadeUnscaled_) - fadeStart_) / fadeDuration_;
  if (t >= 1.0) return fadeTo_;
  if (t <= 0.0) return fadeFrom_;
  return Lerp(fadeFrom_, fadeTo_, static_cast<float>(t));
}

void Graphic::SetRenderedAlpha(float alpha) {
  fadeTo_ = fadeFrom_ = std::clamp(alpha, 0.0f, 1.0f);
  fadeDuration_ = 0.0;
}

const std::shared_ptr<Texture>& WhiteTexture() {
  static const std::shared_ptr<Texture> white = Texture::Create(ps::Image(1, 1, kWhite), "white");
  return white;
}

void Image::AppendDraw(std::vector<DrawCommand>& out, const DrawContext& ctx) {
  DrawCommand cmd;
  cmd.rect = ctx.pixels;
  cmd.color = Tint(color, ctx.alpha);
  const bool filled = type == Type::Filled;
  const bool textured = sprite && !sprite->empty();
  // A Fill command has no partial-fill options, so an untextured image of type Filled goes on as
  // an Image command with the white texture.
  if (!textured && !filled) {
    if (cmd.color.a == 0) return;
    cmd.kind = DrawCommand::Kind::Fill;
    out.push_back(std::move(cmd));
    return;
  }
  cmd.kind = DrawCommand::Kind::Image;
  cmd.texture = textured ? sprite->texture() : WhiteTexture();
  cmd.textureVersion = cmd.texture->version();
  cmd.source = textured ? sprite->rect() : RectI{0, 0, 1, 1};
  cmd.options.tint = cmd.color;
  // Without a sprite the aspect ratio would be that of the 1x1 texture, so the option is dropped.
  cmd.options.preserveAspect = preserveAspect && textured;
  if (filled) {
    switch (fillMethod) {
      case FillMethod::Horizontal:
        cmd.options.fillMethod = ps::FillMethod::Horizontal;
        break;
      case FillMethod::Vertical:
        cmd.options.fillMethod = ps::FillMethod::Vertical;
        break;
      case FillMethod::Radial360:
        cmd.options.fillMethod = ps::FillMethod::Radial360;
        break;
    }
    cmd.options.fillAmount = std::clamp(fillAmount, 0.0f, 1.0f);
    cmd.options.fillFromEnd = fillOrigin == 1;
    cmd.options.clockwise = fillClockwise;
  }
  // Tested after rounding to 8 bits, so an alpha of 0.001 is skipped as well.
  if (cmd.options.tint.a == 0) return;
  out.push_back(std::move(cmd));
}

void RawImage::AppendDraw(std::vector<DrawCommand>& out, const DrawContext& ctx) {
  if (!texture) return;
  DrawCommand cmd;
  cmd.kind = DrawCommand::Kind::Image;
  cmd.rect = ctx.pixels;
  cmd.color = Tint(color, ctx.alpha);
  if (cmd.color.a == 0) return;
  cmd.texture = texture;
  cmd.textureVersion = texture->version();
  const float w = static_cast<float>(texture->width());
  const float h = static_cast<float>(texture->height());
  // Converts fractions to texels, each rounded on its own: for a texture 256 wide, x 0.25 and
  // width 0.5 give 64 and 128.
  cmd.source = {static_cast<int>(std::lround(uvRect.x * w)),
                static_cast<int>(std::lround(uvRect.y * h)),
                static_cast<int>(std::lround(uvRect.width * w)),
                static_cast<int>(std::lround(uvRect.height * h))};
  cmd.options.tint = cmd.color;
  out.push_back(std::move(cmd));
}

}  // namespace ps::ui
