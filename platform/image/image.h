#pragma once
// A CPU image: width x height pixels, RGBA8, rows top to bottom, no padding.
// Decoding takes PNG, JPEG and TGA; encoding writes PNG. All decoders treat
// their input as untrusted: garbage, truncated data or a size above
// kMaxImageSide / kMaxImagePixels gives an error value with a reason, never
// a crash. Free functions here are not thread-safe with each other (the
// decoder keeps its failure reason in a global); call them from one thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/image/color.h"

namespace ps {

inline constexpr int kMaxImageSide = 16384;
inline constexpr std::int64_t kMaxImagePixels = 64LL * 1024 * 1024;

class Image {
 public:
  Image() = default;
  // Filled with `fill`. Sizes are clamped to 0..kMaxImageSide.
  Image(int width, int height, Rgba8 fill = kTransparent);

  int width() const { return width_; }
  int height() const { return height_; }
  bool empty() const { return width_ == 0 || height_ == 0; }

  // Pixel access; (x, y) must be inside the image (asserted).
  Rgba8 At(int x, int y) const;
  void Set(int x, int y, Rgba8 color);

  // Bytes R,G,B,A per pixel, row-major, top row first.
  std::span<const std::uint8_t> bytes() const { return pixels_; }
  std::span<std::uint8_t> mutableBytes() { return pixels_; }

  // A readable 32-bit RGBA copy (the image is already RGBA8: a deep copy).
  Image ToRgba32() const { return *this; }

  friend bool operator==(const Image&, const Image&) = default;

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint8_t> pixels_;
};

template <typename T>
struct Decoded {
  std::optional<T> value;
  std::string error;  // empty when value is set

  bool ok() const { return value.has_value(); }
};

using ImageResult = Decoded<Image>;

// PNG, JPEG or TGA (by content, not by name); any channel count becomes RGBA8.
ImageResult DecodeImage(std::span<const std::uint8_t> bytes);
// Reads the whole file (up to 256 MiB) and decodes it.
ImageResult LoadImageFile(const std::string& path);

// PNG bytes; an empty image encodes to an empty vector.
std::vector<std::uint8_t> EncodePng(const Image& image);
// Writes PNG to path; false (with reason in *error when given) on failure.
bool SavePngFile(const Image& image, const std::string& path, std::string* error = nullptr);

// Whole file as bytes, bounded by maxBytes; nullopt with *error on failure.
std::optional<std::vector<std::uint8_t>> ReadFileBytes(const std::string& path,
                                                       std::size_t maxBytes, std::string* error);

}  // namespace ps
