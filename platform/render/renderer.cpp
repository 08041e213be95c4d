/*
 * Forwards a sprite's texture and rect to the backend's DrawImage; empty sprites draw nothing.
 */
#include "platform/render/renderer.h"

namespace ps {

void Renderer::DrawSprite(const Sprite& sprite, const RectF& dest,
                          const ImageDrawOptions& options) {
  if (sprite.empty()) return;
  DrawImage(*sprite.texture(), sprite.rect(), dest, options);
}

}  // namespace ps
