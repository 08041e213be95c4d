#pragma once
// Text layout: turns a UTF-8 text and its settings into placed glyphs and
// wrapped lines, using the faces' own pixel metrics (the renderers draw the
// glyphs at exactly these positions).
//
// Index unit: every character index here (PlacedGlyph::sourceIndex,
// TextLine::startIndex, TextLayout::sourceLength) counts Unicode code points
// of TextSettings::text as given, rich-text tags included. So the text can be
// cut into its wrapped lines with Utf8Slice(text, line.startIndex,
// nextLine.startIndex) whether or not it carries tags.
//
// Lines: an empty text has one line starting at 0. "\n" ends a line; the next
// starts just after it. With wrapping, a line breaks at the last blank that
// still fits (the blanks stay at the end of the line and do not count to its
// width); a word wider than the rect breaks inside the word, at least one
// character per line. A line starts just after the last code point of the
// line before, so tags between two lines belong to the second.
//
// Rich text (when enabled): <b>, <i>, <color=#RRGGBB>, <color=#RRGGBBAA>,
// <color=name>, <size=N> (pixels) and their closing tags </b>, </i>,
// </color>, </size>. A closing tag closes only the innermost open tag of its
// kind; an unknown, malformed or unmatched tag is shown as text. A tag left
// open applies to the end of the text. Tags take no width.
//
// Thread: main thread (faces are not thread-safe).

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/image/color.h"
#include "platform/text/font.h"

namespace ps {

enum class HorizontalWrap { Wrap, Overflow };
enum class VerticalOverflow { Truncate, Overflow };

enum class TextAnchor {
  UpperLeft,
  UpperCenter,
  UpperRight,
  MiddleLeft,
  MiddleCenter,
  MiddleRight,
  LowerLeft,
  LowerCenter,
  LowerRight,
};

struct TextSettings {
  std::string text;  // UTF-8
  std::string family{"DejaVuSans"};
  int fontSize = 14;  // pixels; clamped to the provider's range
  FontStyle style = FontStyle::Normal;
  bool richText = true;
  float width = 160.0f;  // rect size in pixels
  float height = 30.0f;
  HorizontalWrap horizontalOverflow = HorizontalWrap::Wrap;
  VerticalOverflow verticalOverflow = VerticalOverflow::Truncate;
  float lineSpacing = 1.0f;  // multiplier of each line's line skip
  TextAnchor alignment = TextAnchor::UpperLeft;
  // Best fit: fontSize is ignored and the largest size in
  // [minSize, maxSize] at which the text fits the rect is used.
  bool bestFit = false;
  int minSize = 10;
  int maxSize = 40;
};

struct PlacedGlyph {
  char32_t codepoint = 0;
  int sourceIndex = 0;  // code point index into the source text
  int line = 0;
  // Pen position relative to the rect's top-left: x at the glyph origin,
  // y at the baseline. Whole pixels.
  float x = 0.0f;
  float y = 0.0f;
  int face = 0;                // index into TextLayout::faces
  std::optional<Rgba8> color;  // from a colour tag; else the draw colour
};

struct TextLine {
  int startIndex = 0;  // code point index into the source text
  float top = 0.0f;    // relative to the rect's top, alignment applied
  float height = 0.0f;
  float baseline = 0.0f;  // relative to the rect's top
  float width = 0.0f;     // without trailing blanks
  bool visible = true;    // false for lines cut by VerticalOverflow::Truncate
};

struct TextLayout {
  // Glyphs of visible lines only, in source order; blanks and control
  // characters are not placed.
  std::vector<PlacedGlyph> glyphs;
  // Every wrapped line, also those cut by truncation.
  std::vector<TextLine> lines;
  std::vector<std::shared_ptr<FontFace>> faces;
  int fontSize = 0;              // size used (the chosen one under best fit)
  bool fits = true;              // every line fits the rect in both directions
  float preferredWidth = 0.0f;   // widest line
  float preferredHeight = 0.0f;  // all lines
  int sourceLength = 0;          // code points of the source text
  // False when the family has no face at all (logged by the provider):
  // then there are no glyphs and a single empty line at 0.
  bool ok = true;
};

TextLayout LayoutText(const TextSettings& settings, FontProvider& fonts);

// The text without the rich-text tags that LayoutText recognises (the rest,
// unknown and unmatched tags included, stays as it is shown).
std::string StripRichText(std::string_view text);

}  // namespace ps
