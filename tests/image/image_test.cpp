/*
 * Checks images from bytes to sprites: encoding and decoding, error values for bad input, texture
 * identity and sprite clipping. Checker supplies a small picture whose pixels depend on position,
 * and WriteWith turns an image into TGA or JPEG bytes through stb, so that DecodeImage is also
 * tried on data our own encoder did not make. Decoding reports trouble through the result's error
 * text, so tests check ok() before they touch the value.
 */
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/image/image.h"
#include "platform/image/texture.h"

namespace ps {
namespace {

// Unequal sides and position-dependent colours expose swapped axes or wrong row lengths. For
// example, pixel (4, 2) is red 4 * 50 = 200, green 2 * 100 = 200, blue 0 because 4 + 2 is even,
// and alpha 128. Only the last column is translucent, which shows whether alpha survives.
Image Checker() {
  Image image(5, 3);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      image.Set(x, y,
                {static_cast<std::uint8_t>(x * 50), static_cast<std::uint8_t>(y * 100),
                 static_cast<std::uint8_t>((x + y) % 2 ? 255 : 0),
                 static_cast<std::uint8_t>(x == 4 ? 128 : 255)});
    }
  }
  return image;
}

// Takes one of stb's callback writers and collects its output in memory. The lambda captures
// nothing, so it can convert to the plain function pointer stb expects, and the vector travels
// through the context pointer instead.
std::vector<std::uint8_t> WriteWith(int (*writer)(stbi_write_func*, void*, int, int, int,
                                                  const void*),
                                    const Image& image) {
  std::vector<std::uint8_t> out;
  writer(
      [](void* context, void* data, int size) {
        // stb may deliver a file in several chunks, so each one is appended.
        auto* target = static_cast<std::vector<std::uint8_t>*>(context);
        target->insert(target->end(), static_cast<std::uint8_t*>(data),
                       static_cast<std::uint8_t*>(data) + size);
      },
      &out, image.width(), image.height(), 4, image.bytes().data());
  return out;
}

TEST(Image, PngRoundTripKeepsEveryPixel) {
  const Image original = Checker();
  const std::vector<std::uint8_t> png = EncodePng(original);
  ASSERT_FALSE(png.empty());
  ImageResult decoded = DecodeImage(png);
  ASSERT_TRUE(decoded.ok()) << decoded.error;
  EXPECT_EQ(*decoded.value, original);

  const std::string path =
      (std::filesystem::temp_directory_path() / "pawnstride_image_test.png").string();
  std::string error;
  ASSERT_TRUE(SavePngFile(original, path, &error)) << error;
  ImageResult loaded = LoadImageFile(path);
  // Removed before the assertions, so a failed load leaves no file behind.
  std::filesystem::remove(path);
  ASSERT_TRUE(loaded.ok()) << loaded.error;
  EXPECT_EQ(*loaded.value, original);
}

TEST(Image, DecodesTgaAndJpeg) {
  const Image original = Checker();
  ImageResult tga = DecodeImage(
      WriteWith([](stbi_write_func* f, void* c, int w, int h, int comp,
                   const void* d) { return stbi_write_tga_to_func(f, c, w, h, comp, d); },
                original));
  ASSERT_TRUE(tga.ok()) << tga.error;
  // TGA is lossless, so exact equality is required, alpha included.
  EXPECT_EQ(*tga.value, original);

  // JPEG is lossy and has no alpha channel. A flat colour keeps the error small, hence the
  // tolerance of 3, and alpha has to come back as 255.
  Image grey(8, 8, {90, 90, 90, 255});
  ImageResult jpeg = DecodeImage(
      WriteWith([](stbi_write_func* f, void* c, int w, int h, int comp,
                   const void* d) { return stbi_write_jpg_to_func(f, c, w, h, comp, d, 95); },
                grey));
  ASSERT_TRUE(jpeg.ok()) << jpeg.error;
  EXPECT_EQ(jpeg.value->width(), 8);
  EXPECT_NEAR(jpeg.value->At(3, 3).g, 90, 3);
  EXPECT_EQ(jpeg.value->At(3, 3).a, 255);
}

TEST(Image, BadInputGivesErrorValue) {
  const std::vector<std::uint8_t> png = EncodePng(Checker());
  std::vector<std::uint8_t> truncated(png.begin(), png.begin() + static_cast<long>(png.size() / 2));
  // A valid PNG signature and header chunk declaring 100000 x 100000 pixels.
  std::vector<std::uint8_t> huge(png.begin(), png.begin() + 33);
  // PNG stores width at byte 16 and height at byte 20, high byte first, so 00 01 86 A0 is 0x186A0
  // = 100000. The 33 bytes are the 8-byte signature plus the 25-byte header chunk.
  huge[16] = 0x00, huge[17] = 0x01, huge[18] = 0x86, huge[19] = 0xA0;
  huge[20] = 0x00, huge[21] = 0x01, huge[22] = 0x86, huge[23] = 0xA0;

  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"garbage", std::vector<std::uint8_t>(300, 0x5A)},
      {"truncated png", truncated},
      {"png header only", std::vector<std::uint8_t>(png.begin(), png.begin() + 8)},
      {"huge declared size", huge},
  };
  for (const auto& c : cases) {
    ImageResult result = DecodeImage(c.bytes);
    EXPECT_FALSE(result.ok()) << c.name;
    EXPECT_FALSE(result.error.empty()) << c.name;
  }
  ImageResult missing = LoadImageFile("/nonexistent/pawnstride.png");
  EXPECT_FALSE(missing.ok());
  // The message has to name the path, so a reader can tell which file failed.
  EXPECT_NE(missing.error.find("/nonexistent/pawnstride.png"), std::string::npos);
}

TEST(Texture, IdsAreUniqueAndReplaceBumpsVersion) {
  Texture a(Image(2, 2));
  Texture b(Image(2, 2));
  EXPECT_NE(a.id(), b.id());
  const auto before = a.version();
  // Held across Replace to show that the old picture stays readable: its width is still 2 after
  // the texture has become 4 wide.
  const auto oldImage = a.image();
  a.Replace(Image(4, 1));
  EXPECT_GT(a.version(), before);
  EXPECT_EQ(a.width(), 4);
  EXPECT_EQ(oldImage->width(), 2);
}

TEST(Sprite, RectIsClippedToTexture) {
  auto texture = Texture::Create(Image(10, 8));
  EXPECT_EQ(Sprite(texture).rect(), (RectI{0, 0, 10, 8}));
  // Columns 6 to 16 are cut at the width of 10, leaving 4, and rows -2 to 2 are cut at 0, leaving
  // 2.
  EXPECT_EQ(Sprite(texture, {6, -2, 10, 4}).rect(), (RectI{6, 0, 4, 2}));
  // Starts at column 12, beyond the width of 10, so nothing remains after clipping.
  EXPECT_TRUE(Sprite(texture, {12, 0, 3, 3}).empty());
  EXPECT_TRUE(Sprite().empty());
}

}  // namespace
}  // namespace ps
