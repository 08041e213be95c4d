#pragma once
// Fonts as the text layout and the renderers see them: one face is one font
// file at one pixel size and style. All metrics are whole pixels, and the
// same numbers serve measuring and drawing, so a measured text is drawn
// exactly where it was measured.
//
// Thread: main thread only (faces cache glyphs lazily).

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace ps {

enum class FontStyle { Normal, Bold, Italic, BoldItalic };

FontStyle WithBold(FontStyle style);
FontStyle WithItalic(FontStyle style);

// An 8-bit coverage bitmap of one glyph. Row 0 lies `top` pixels above the
// baseline; column 0 lies `left` pixels right of the pen position (negative
// for glyphs that reach back, like "j").
struct GlyphBitmap {
  int width = 0;
  int height = 0;
  int left = 0;
  int top = 0;
  std::vector<std::uint8_t> alpha;  // width * height, row-major
};

class FontFace {
 public:
  virtual ~FontFace() = default;

  // Unique in the process; renderers key cached glyph textures on it.
  virtual std::uint64_t id() const = 0;
  virtual int pixelSize() const = 0;
  virtual int ascent() const = 0;    // pixels above the baseline
  virtual int descent() const = 0;   // pixels below the baseline, >= 0
  virtual int lineSkip() const = 0;  // baseline-to-baseline distance at spacing 1
  virtual bool HasGlyph(char32_t codepoint) const = 0;
  // Pen advance in pixels; a missing glyph advances by the font's own
  // missing-glyph box.
  virtual int Advance(char32_t codepoint) = 0;
  virtual int Kerning(char32_t left, char32_t right) = 0;
  // Cached; the reference stays valid as long as the face lives. An empty
  // bitmap for blanks and for glyphs that fail to render.
  virtual const GlyphBitmap& Bitmap(char32_t codepoint) = 0;
};

class FontProvider {
 public:
  virtual ~FontProvider() = default;
  // Null when the family is unknown or its file cannot be used (logged once).
  virtual std::shared_ptr<FontFace> Face(std::string_view family, FontStyle style,
                                         int pixelSize) = 0;
  // The face used for code points the requested family lacks; may be null.
  virtual std::shared_ptr<FontFace> Fallback(FontStyle style, int pixelSize) = 0;
};

}  // namespace ps
