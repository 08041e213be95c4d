/*
 * Creates textures with their process-wide ids and cuts sprites out of them; a sprite's rectangle
 * is computed from the texture's size at construction, so a later Replace leaves it unchanged.
 */
#include "platform/image/texture.h"

#include <algorithm>
#include <atomic>

namespace ps {

namespace {
std::atomic<std::uint64_t> nextTextureId{1};
}

Texture::Texture(Image image, std::string name)
    : id_(nextTextureId.fetch_add(1)),
      name_(std::move(name)),
      image_(std::make_shared<const Image>(std::move(image))) {}

void Texture::Replace(Image image) {
  // Allocates a new Image instead of overwriting the old one, so a holder of the earlier pointer
  // keeps its pixels.
  image_ = std::make_shared<const Image>(std::move(image));
  ++version_;
}

Sprite::Sprite(std::shared_ptr<Texture> texture) : texture_(std::move(texture)) {
  if (texture_) rect_ = {0, 0, texture_->width(), texture_->height()};
}

Sprite::Sprite(std::shared_ptr<Texture> texture, RectI rect) : texture_(std::move(texture)) {
  // Without a texture there is no size to clip to; rect_ keeps its default and empty() is true.
  if (!texture_) return;
  rect_ = ClampRect(rect, texture_->width(), texture_->height());
}

}  // namespace ps
