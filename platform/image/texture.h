#pragma once
// Texture: an image shared by everything that draws it, with an id that is
// unique in the process and a version that changes with every replacement of
// the pixels. Backends key their GPU copies on (id, version), so replacing the
// pixels is enough to make every backend upload again.
//
// Sprite: a texture and a pixel rectangle inside it (top-left origin).
//
// Thread: main thread (ids are handed out atomically, so creation elsewhere
// is safe, but a texture must not be replaced while it is drawn).

#include <cstdint>
#include <memory>
#include <string>

#include "platform/image/image.h"
#include "platform/image/rect.h"

namespace ps {

class Texture {
 public:
  explicit Texture(Image image, std::string name = {});

  static std::shared_ptr<Texture> Create(Image image, std::string name = {}) {
    return std::make_shared<Texture>(std::move(image), std::move(name));
  }

  std::uint64_t id() const { return id_; }
  std::uint64_t version() const { return version_; }
  const std::string& name() const { return name_; }
  int width() const { return image_->width(); }
  int height() const { return image_->height(); }

  // Never null; shared with whoever holds it, so a backend may keep it
  // across a Replace.
  const std::shared_ptr<const Image>& image() const { return image_; }

  void Replace(Image image);

 private:
  std::uint64_t id_;
  std::uint64_t version_ = 1;
  std::string name_;
  std::shared_ptr<const Image> image_;
};

class Sprite {
 public:
  Sprite() = default;
  // The rect is clipped to the texture; a sprite of the whole texture when
  // rect is omitted.
  explicit Sprite(std::shared_ptr<Texture> texture);
  Sprite(std::shared_ptr<Texture> texture, RectI rect);

  const std::shared_ptr<Texture>& texture() const { return texture_; }
  RectI rect() const { return rect_; }
  bool empty() const { return !texture_ || rect_.width <= 0 || rect_.height <= 0; }

 private:
  std::shared_ptr<Texture> texture_;
  RectI rect_;
};

}  // namespace ps
