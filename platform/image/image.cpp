/*
 * Holds RGBA8 pixels in memory and moves them between files, encoded bytes and Image through
 * stb_image and stb_image_write. Loading runs from ReadFileBytes to DecodeImage, which checks the
 * declared size before it lets the library decode. Saving encodes the whole PNG in memory before
 * the target file is opened. Failures to read, decode or write come back as a reason text beside
 * an empty value or false.
 */
#include "platform/image/image.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>

namespace ps {

namespace {

constexpr std::size_t kMaxImageFileBytes = 256u * 1024 * 1024;

// Widened to size_t before multiplying. For width 10, pixel (3, 2) starts at (2 * 10 + 3) * 4 =
// byte 92.
std::size_t Offset(int width, int x, int y) {
  return (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
          static_cast<std::size_t>(x)) *
         4;
}

}  // namespace

// Both sides can pass the clamp while the area is still too big: 16384 x 16384 is over
// kMaxImagePixels and gives a 0 x 0 image, 16384 x 4096 just fits. pixels_ holds width * height *
// 4 bytes, which At and Set rely on.
Image::Image(int width, int height, Rgba8 fill)
    : width_(std::clamp(width, 0, kMaxImageSide)), height_(std::clamp(height, 0, kMaxImageSide)) {
  if (static_cast<std::int64_t>(width_) * height_ > kMaxImagePixels) width_ = height_ = 0;
  pixels_.resize(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4);
  for (std::size_t i = 0; i < pixels_.size(); i += 4) {
    pixels_[i] = fill.r;
    pixels_[i + 1] = fill.g;
    pixels_[i + 2] = fill.b;
    pixels_[i + 3] = fill.a;
  }
}

Rgba8 Image::At(int x, int y) const {
  assert(x >= 0 && y >= 0 && x < width_ && y < height_);
  const std::uint8_t* p = &pixels_[Offset(width_, x, y)];
  return {p[0], p[1], p[2], p[3]};
}

void Image::Set(int x, int y, Rgba8 color) {
  assert(x >= 0 && y >= 0 && x < width_ && y < height_);
  std::uint8_t* p = &pixels_[Offset(width_, x, y)];
  p[0] = color.r;
  p[1] = color.g;
  p[2] = color.b;
  p[3] = color.a;
}

ImageResult DecodeImage(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return {std::nullopt, "no image data"};
  if (bytes.size() > static_cast<std::size_t>(INT_MAX))
    return {std::nullopt, "image data too large"};
  const int length = static_cast<int>(bytes.size());
  int width = 0;
  int height = 0;
  int channels = 0;
  // Read the header first so a huge declared size is refused before any
  // allocation is attempted.
  if (!stbi_info_from_memory(bytes.data(), length, &width, &height, &channels)) {
    const char* reason = stbi_failure_reason();
    return {std::nullopt,
            std::string("not a PNG, JPEG or TGA image: ") + (reason ? reason : "unknown")};
  }
  if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide ||
      static_cast<std::int64_t>(width) * height > kMaxImagePixels) {
    return {std::nullopt, "image size " + std::to_string(width) + "x" + std::to_string(height) +
                              " out of bounds"};
  }
  // Asking for 4 channels makes the library expand grey or RGB data to RGBA with opaque alpha.
  std::unique_ptr<stbi_uc, void (*)(void*)> data(
      stbi_load_from_memory(bytes.data(), length, &width, &height, &channels, 4), stbi_image_free);
  if (!data) {
    const char* reason = stbi_failure_reason();
    return {std::nullopt, std::string("image decode failed: ") + (reason ? reason : "unknown")};
  }
  Image image(width, height);
  // The constructor shrinks sizes it does not accept without an error; equal sizes prove that the
  // copy below matches the decoded buffer.
  if (image.width() != width || image.height() != height) {
    return {std::nullopt, "image size out of bounds"};
  }
  std::memcpy(image.mutableBytes().data(), data.get(), image.mutableBytes().size());
  return {std::move(image), {}};
}

std::optional<std::vector<std::uint8_t>> ReadFileBytes(const std::string& path,
                                                       std::size_t maxBytes, std::string* error) {
  auto fail = [&](std::string reason) -> std::optional<std::vector<std::uint8_t>> {
    if (error) *error = std::move(reason);
    return std::nullopt;
  };
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) return fail("cannot open " + path + ": " + std::strerror(errno));
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[64 * 1024];
  for (;;) {
    const std::size_t got = std::fread(chunk, 1, sizeof chunk, file.get());
    if (got == 0) break;
    // Tested before the insert, so bytes never exceeds maxBytes; a file of exactly maxBytes
    // passes.
    if (bytes.size() + got > maxBytes) return fail(path + " is larger than the allowed size");
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  // fread gives 0 at the end of the file and on errors alike. An empty file succeeds with an empty
  // vector, which DecodeImage then refuses.
  if (std::ferror(file.get())) return fail("read error on " + path);
  return bytes;
}

ImageResult LoadImageFile(const std::string& path) {
  std::string error;
  auto bytes = ReadFileBytes(path, kMaxImageFileBytes, &error);
  if (!bytes) return {std::nullopt, error};
  ImageResult result = DecodeImage(*bytes);
  // Read errors already name the path; decode errors get it here.
  if (!result.ok()) result.error = path + ": " + result.error;
  return result;
}

std::vector<std::uint8_t> EncodePng(const Image& image) {
  std::vector<std::uint8_t> out;
  if (image.empty()) return out;
  // A lambda without captures converts to the C function pointer the library wants, so the output
  // vector travels through context and grows with each call.
  auto append = [](void* context, void* data, int size) {
    auto* target = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* begin = static_cast<const std::uint8_t*>(data);
    target->insert(target->end(), begin, begin + size);
  };
  if (!stbi_write_png_to_func(append, &out, image.width(), image.height(), 4, image.bytes().data(),
                              image.width() * 4)) {
    // Drops partial output, so an empty result means failure as well as an empty image.
    out.clear();
  }
  return out;
}

bool SavePngFile(const Image& image, const std::string& path, std::string* error) {
  auto fail = [&](std::string reason) {
    if (error) *error = std::move(reason);
    return false;
  };
  // Encoding first leaves an existing file at path untouched when there is nothing to write.
  const std::vector<std::uint8_t> png = EncodePng(image);
  if (png.empty()) return fail("nothing to encode");
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
  if (!file) return fail("cannot create " + path + ": " + std::strerror(errno));
  if (std::fwrite(png.data(), 1, png.size(), file.get()) != png.size()) {
    return fail("write error on " + path);
  }
  // Buffered bytes may be written out only now, so the result of fclose counts too. release keeps
  // the unique_ptr from closing the file again.
  if (std::fclose(file.release()) != 0) return fail("write error on " + path);
  return true;
}

}  // namespace ps
