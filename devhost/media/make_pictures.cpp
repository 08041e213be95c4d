// Build-time tool: draws the sample's pictures and writes them as PNG.
//   pawnstride-devhost-pictures OUT_DIR NAME=WIDTHxHEIGHT ...
// Every picture is a gradient with a ring and bars whose colours and count
// follow from its name, labelled with the name ("logo_en.png" shows
// "LOGO EN"), so each differs from the others, a screenshot tells which one
// is shown, and the same name always gives the same bytes.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <string>

#include "platform/image/image.h"

namespace {

// A 5x7 pixel font for the labels: one string of 7 rows per glyph, '#' set.
struct Glyph {
  char c;
  // DrawLabel reads columns 0 to 4 of each of the seven rows, so a new glyph needs seven strings
  // of five characters, padded with spaces.
  const char* rows[7];
};
// Holds capital letters and digits. LabelOf turns names to upper case first, so "logo" finds the
// glyphs of "LOGO"; a character with no entry leaves a gap.
constexpr Glyph kFont[] = {
    {'A', {" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'B', {"#### ", "#   #", "#   #", "#### ", "#   #", "#   #", "#### "}},
    {'C', {" ####", "#    ", "#    ", "#    ", "#    ", "#    ", " ####"}},
    {'D', {"#### ", "#   #", "#   #", "#   #", "#   #", "#   #", "#### "}},
    {'E', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"}},
    {'F', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#    "}},
    {'G', {" ####", "#    ", "#    ", "#  ##", "#   #", "#   #", " ####"}},
    {'H', {"#   #", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'I', {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "#####"}},
    {'J', {"    #", "    #", "    #", "    #", "#   #", "#   #", " ### "}},
    {'K', {"#   #", "#  # ", "# #  ", "##   ", "# #  ", "#  # ", "#   #"}},
    {'L', {"#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"}},
    {'M', {"#   #", "## ##", "# # #", "# # #", "#   #", "#   #", "#   #"}},
    {'N', {"#   #", "##  #", "# # #", "#  ##", "#   #", "#   #", "#   #"}},
    {'O', {" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'P', {"#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    "}},
    {'Q', {" ### ", "#   #", "#   #", "#   #", "# # #", "#  # ", " ## #"}},
    {'R', {"#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"}},
    {'S', {" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "}},
    {'T', {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'U', {"#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'V', {"#   #", "#   #", "#   #", "#   #", "#   #", " # # ", "  #  "}},
    {'W', {"#   #", "#   #", "#   #", "# # #", "# # #", "## ##", "#   #"}},
    {'X', {"#   #", "#   #", " # # ", "  #  ", " # # ", "#   #", "#   #"}},
    {'Y', {"#   #", "#   #", " # # ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'Z', {"#####", "    #", "   # ", "  #  ", " #   ", "#    ", "#####"}},
    {'0', {" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "}},
    {'1', {"  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'2', {" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"}},
    {'3', {"#### ", "    #", "    #", " ### ", "    #", "    #", "#### "}},
    {'4', {"   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "}},
    {'5', {"#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "}},
    {'6', {" ### ", "#    ", "#    ", "#### ", "#   #", "#   #", " ### "}},
    {'7', {"#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   "}},
    {'8', {" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "}},
    {'9', {" ### ", "#   #", "#   #", " ####", "    #", "    #", " ### "}},
};

// Returns a pointer into the static table, so the caller neither owns it nor has to watch its
// lifetime. The first entry that matches wins.
const Glyph* Find(char c) {
  for (const Glyph& g : kFont)
    if (g.c == c) return &g;
  return nullptr;  // drawn as a space
}

// The label of a picture: its name without the extension, upper case, "_"
// as a space ("logo_en.png" -> "LOGO EN").
std::string LabelOf(const std::string& name) {
  // The cut is at the first dot, so "a.b.png" is labelled "A". Without a dot, find gives npos and
  // substr keeps the whole name.
  std::string label = name.substr(0, name.find('.'));
  for (char& c : label) c = c == '_' ? ' ' : static_cast<char>(std::toupper(c));
  return label;
}

// Draws `text` centred at (cx, cy) with `scale` pixels per font pixel, on a
// dark plate so it reads on any background.
void DrawLabel(ps::Image& image, const std::string& text, int cx, int cy, int scale) {
  // Five glyph columns plus one blank column between characters.
  const int advance = 6 * scale;
  // The blank column after the last character is taken off again, so the text is centred by its
  // ink: 7 characters at scale 4 give 7 * 24 - 4 = 164 pixels.
  const int width = static_cast<int>(text.size()) * advance - scale;
  const int height = 7 * scale;
  const int left = cx - width / 2;
  const int top = cy - height / 2;
  // Clips to the picture. A long label on a narrow picture is still drawn at scale 1 and may run
  // over both edges, so the plate and the glyphs both write through this check.
  auto put = [&](int x, int y, ps::Rgba8 c) {
    if (x >= 0 && y >= 0 && x < image.width() && y < image.height()) image.Set(x, y, c);
  };
  // The plate reaches one font pixel past the text on each side and has to be painted before the
  // glyphs, which would otherwise be covered.
  for (int y = top - scale; y < top + height + scale; ++y)
    for (int x = left - scale; x < left + width + scale; ++x) put(x, y, ps::Rgba8{20, 20, 28, 255});
  for (std::size_t i = 0; i < text.size(); ++i) {
    const Glyph* g = Find(text[i]);
    // The gap keeps its width, because each glyph's place is computed from its index and not from
    // the glyphs drawn before it.
    if (!g) continue;
    for (int row = 0; row < 7; ++row)
      for (int col = 0; col < 5; ++col)
        if (g->rows[row][col] == '#')
          for (int dy = 0; dy < scale; ++dy)
            for (int dx = 0; dx < scale; ++dx)
              put(left + static_cast<int>(i) * advance + col * scale + dx, top + row * scale + dy,
                  ps::kWhite);
  }
}

// Gives the same value for the same bytes on any platform: the arithmetic wraps at 32 bits and
// each character is read as unsigned. Changing it recolours every picture.
std::uint32_t Hash(const std::string& text) {
  std::uint32_t h = 2166136261u;  // FNV-1a
  for (unsigned char c : text) h = (h ^ c) * 16777619u;
  return h;
}

// Takes one byte of the hash and squeezes it into 64..191, away from black and white: 0 gives 64,
// 128 gives 128 and 255 gives 64 + 127 = 191.
std::uint8_t Channel(std::uint32_t seed, int shift) {
  return static_cast<std::uint8_t>(64 + ((seed >> shift) & 0xFF) / 2);
}

// Paints each pixel in layers, gradient first, then ring, then bars, so a later layer replaces an
// earlier one. The label goes on last, over the finished picture.
ps::Image Draw(const std::string& name, int width, int height) {
  const std::uint32_t h = Hash(name);
  const ps::Rgba8 top{Channel(h, 0), Channel(h, 8), Channel(h, 16), 255};
  // The complement of a channel in 64..191 is in the same range, so both ends of the gradient stay
  // clear of the white ring.
  const ps::Rgba8 bottom{static_cast<std::uint8_t>(255 - top.r),
                         static_cast<std::uint8_t>(255 - top.g),
                         static_cast<std::uint8_t>(255 - top.b), 255};
  ps::Image image(width, height);
  const double cx = width / 2.0;
  const double cy = height / 2.0;
  // Measured on the shorter side. The ring's outer edge is at 0.32 * 1.12 = 0.36 of that side,
  // below the half that would touch the border.
  const double radius = std::min(width, height) * 0.32;
  // Between 2 and 6, from the same hash as the colours.
  const int bars = 2 + static_cast<int>(h % 5);
  for (int y = 0; y < height; ++y) {
    // Runs from 0 in the top row to 1 in the bottom row. A picture one row high would divide by
    // zero, so it takes the top colour.
    const double t = height > 1 ? static_cast<double>(y) / (height - 1) : 0;
    auto mix = [t](std::uint8_t a, std::uint8_t b) {
      return static_cast<std::uint8_t>(std::lround(a + (b - a) * t));
    };
    for (int x = 0; x < width; ++x) {
      ps::Rgba8 c{mix(top.r, bottom.r), mix(top.g, bottom.g), mix(top.b, bottom.b), 255};
      // Measures from the pixel's middle, which keeps the ring symmetric about the centre.
      const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
      if (std::abs(d - radius) < radius * 0.12) c = ps::kWhite;
      // With height 100 and 2 bars, band is 100 / 5 = 20 and the bars fill rows 61 to 99. At width
      // 200 each stripe is 200 / 4 = 50 pixels wide, and the even ones are dark. A picture too low
      // for a band of one pixel gets no bars.
      const int band = height / (2 * bars + 1);
      if (band > 0 && y > height - band * 2 && (x / std::max(1, width / (2 * bars))) % 2 == 0)
        c = ps::Rgba8{40, 40, 48, 255};
      image.Set(x, y, c);
    }
  }
  // The label fits the width with a margin, at most 4 font pixels a pixel.
  const std::string label = LabelOf(name);
  // "LOGO EN" needs 7 * 6 = 42 pixels at scale 1, so a width of 100 gives 92 / 42 = 2. The max
  // keeps an empty label from dividing by zero.
  const int fit = (width - 8) / std::max(1, static_cast<int>(label.size()) * 6);
  DrawLabel(image, label, width / 2, static_cast<int>(cy), std::clamp(fit, 1, 4));
  return image;
}

}  // namespace

// Exits with 2 for a bad command line and 1 when a picture cannot be saved. Pictures are handled
// in order, so those before the failing one are already written.
int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: pawnstride-devhost-pictures OUT_DIR NAME=WIDTHxHEIGHT ...\n";
    return 2;
  }
  const std::string out = argv[1];
  for (int i = 2; i < argc; ++i) {
    const std::string spec = argv[i];
    const auto eq = spec.find('=');
    // Searching from "=" skips an "x" in the name: "box.png=64x32" splits into "box.png", 64 and
    // 32. Without "=" the search starts at npos and finds nothing, so the check below catches both
    // cases.
    const auto x = spec.find('x', eq);
    if (eq == std::string::npos || x == std::string::npos) {
      std::cerr << "bad picture " << spec << "\n";
      return 2;
    }
    const std::string name = spec.substr(0, eq);
    const int width = std::stoi(spec.substr(eq + 1, x - eq - 1));
    const int height = std::stoi(spec.substr(x + 1));
    std::string error;
    if (!ps::SavePngFile(Draw(name, width, height), out + "/" + name, &error)) {
      std::cerr << out << "/" << name << ": " << error << "\n";
      return 1;
    }
  }
  return 0;
}
