/*
 * Paints the category figures pixel by pixel and wraps them as sprites.
 * BuildDefaultCategoryPictures walks the table of DefaultCharacters, has DrawCharacterPicture
 * paint each figure and moves the image's texture into a sprite. Painting is layered: Disc and
 * Letter overwrite whatever is already there, so what is drawn later lies on top. Both clip to the
 * image, and the positions scale with its size.
 */
#include "quiz/set/default_characters.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace pawnstride {

namespace {

// 5 x 7 capitals, one row per byte, bit 4 the leftmost column.
using Glyph = std::array<std::uint8_t, 7>;

// Letter indexes this table by distance from 'A', so the rows must stay in alphabetical order
// without gaps.
constexpr std::array<Glyph, 26> kCapitals = {{
    {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11},  // A
    {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E},  // B
    {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E},  // C
    {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E},  // D
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F},  // E
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10},  // F
    {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F},  // G
    {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11},  // H
    {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E},  // I
    {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C},  // J
    {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11},  // K
    {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F},  // L
    {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11},  // M
    {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11},  // N
    {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E},  // O
    {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10},  // P
    {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D},  // Q
    {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11},  // R
    {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E},  // S
    {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04},  // T
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E},  // U
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04},  // V
    {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A},  // W
    {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11},  // X
    {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04},  // Y
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F},  // Z
}};
constexpr Glyph kBox = {0x1F, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1F};

// The product is computed as int, so 255 * 3 does not wrap before the division; the result rounds
// down, e.g. 76 gives 228 / 5 = 45.
std::uint8_t Darker(std::uint8_t channel) {
  return static_cast<std::uint8_t>(channel * 3 / 5);
}

// Filled disc; pixel centres inside the radius are painted.
void Disc(ps::Image& image, double cx, double cy, double radius, ps::Rgba8 colour) {
  // The bounding box is cut to the image. The extra 1 on the far side makes up for the cast
  // dropping the fraction; a disc wholly outside leaves an empty range.
  const int x0 = std::max(0, static_cast<int>(cx - radius));
  const int x1 = std::min(image.width() - 1, static_cast<int>(cx + radius) + 1);
  const int y0 = std::max(0, static_cast<int>(cy - radius));
  const int y1 = std::min(image.height() - 1, static_cast<int>(cy + radius) + 1);
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      // Adding 0.5 measures from the pixel's centre. With centre 8 and radius 7.36, pixel 0 is 7.5
      // away and stays unpainted, while pixel 1 at 6.5 can be painted.
      const double dx = x + 0.5 - cx;
      const double dy = y + 0.5 - cy;
      if (dx * dx + dy * dy <= radius * radius) image.Set(x, y, colour);
    }
  }
}

void Letter(ps::Image& image, char letter, int left, int top, int cell, ps::Rgba8 colour) {
  const Glyph& glyph =
      (letter >= 'A' && letter <= 'Z') ? kCapitals[static_cast<std::size_t>(letter - 'A')] : kBox;
  for (int row = 0; row < 7; ++row) {
    for (int column = 0; column < 5; ++column) {
      // Column 0 tests bit 4 and column 4 tests bit 0; each set bit becomes a square of `cell` by
      // `cell` pixels.
      if (!(glyph[static_cast<std::size_t>(row)] & (0x10 >> column))) continue;
      for (int y = 0; y < cell; ++y)
        for (int x = 0; x < cell; ++x) {
          const int px = left + column * cell + x;
          const int py = top + row * cell + y;
          if (px >= 0 && py >= 0 && px < image.width() && py < image.height())
            image.Set(px, py, colour);
        }
    }
  }
}

}  // namespace

const std::vector<DefaultCharacter>& DefaultCharacters() {
  // Built once on the first call, so the returned reference stays valid for later callers.
  static const std::vector<DefaultCharacter> characters = {
      {1, "Nature", 'N', {76, 175, 80, 255}},    {2, "Science", 'S', {33, 150, 243, 255}},
      {3, "Geography", 'G', {0, 150, 136, 255}}, {4, "History", 'H', {141, 96, 64, 255}},
      {5, "Art", 'A', {233, 30, 99, 255}},       {6, "Music", 'M', {156, 39, 176, 255}},
  };
  return characters;
}

ps::Image DrawCharacterPicture(char letter, ps::Rgba8 body, int size) {
  size = std::clamp(size, 16, 1024);
  ps::Image image(size, size, ps::kTransparent);
  const double centre = size / 2.0;
  const double radius = size * 0.46;
  const ps::Rgba8 rim{Darker(body.r), Darker(body.g), Darker(body.b), 255};
  // The rim is a full disc that the smaller body then covers, leaving a ring a tenth of the radius
  // wide; swapping the two calls would hide the body.
  Disc(image, centre, centre, radius, rim);
  Disc(image, centre, centre, radius * 0.9, body);

  const double eyeY = size * 0.33;
  for (double eyeX : {size * 0.37, size * 0.63}) {
    Disc(image, eyeX, eyeY, size * 0.075, ps::kWhite);
    // The pupil sits slightly low but stays within the white: 0.015 + 0.035 is less than 0.075.
    Disc(image, eyeX, eyeY + size * 0.015, size * 0.035, ps::kBlack);
  }

  // The letter fills the lower half: 7 rows of `cell` pixels.
  const int cell = std::max(1, size / 28);
  const int left = static_cast<int>(centre) - 5 * cell / 2;
  const int top = static_cast<int>(size * 0.47);
  Letter(image, letter, left, top, cell, ps::kWhite);
  return image;
}

std::vector<std::shared_ptr<ps::Sprite>> BuildDefaultCategoryPictures(int size) {
  std::vector<std::shared_ptr<ps::Sprite>> pictures;
  for (const DefaultCharacter& character : DefaultCharacters()) {
    auto texture =
        ps::Texture::Create(DrawCharacterPicture(character.letter, character.colour, size),
                            std::to_string(character.number));
    pictures.push_back(std::make_shared<ps::Sprite>(std::move(texture)));
  }
  return pictures;
}

}  // namespace pawnstride
