#pragma once
// The line fix of right-to-left texts: puts a logical text into a target
// text so that, drawn left to right glyph by glyph, it reads right to left
// with its lines wrapped in the target's own rectangle.
//
// For each paragraph of the shaped text (display order, see
// arabic_shaper.h): its words (split at single blanks, so two blanks keep an
// empty word between them) are put back in reading order and set as the
// target's text; the target's wrapped lines of that text (its own layout:
// the same font, size, rectangle and glyph advances it is drawn with, read
// whether or not the text is active) are then cut out one by one by their
// first-character indices, each line's words reversed again and trimmed at
// both ends. The target ends with those lines joined by "\n", trailing line
// breaks removed, and keeps exactly those lines (TextGraphic::KeepLinesOf):
// it is drawn as fixed, never wrapped a second time. Every "\r" is dropped.
//
// Markup: rich-text tags are removed from the logical text before shaping
// and the target is switched to plain text, because a tag cannot survive
// having its words reordered; a fixed text always renders as plain text.
//
// A target rectangle with no room (zero width) wraps one character per line,
// as the layout documents, so the result holds every character, one a line.
//
// Before each paragraph's lines are read the grids above the target place
// their cells, so a text in a cell is measured in its cell; no other text
// is laid out.
// Thread: main thread only.

#include <string>
#include <string_view>

#include "platform/ui/text.h"

namespace pawnstride {

struct ShapingOptions {
  bool showTashkeel = false;
  bool useHinduNumbers = false;
};

// Fixes `logical` into `target` (its text and rich-text setting are set).
// Returns the text the target ends with.
std::string FixTextInto(ps::ui::Text& target, std::string_view logical, ShapingOptions options);
std::string FixTextInto(ps::ui::TextMeshText& target, std::string_view logical,
                        ShapingOptions options);

// Steps after shaping, for a text already in display order: the word order
// of every wrapped line of `target`. `setText` sets the target's text.
std::string FixShapedLines(ps::ui::TextGraphic& target, std::string* targetText,
                           std::string_view shaped);

}  // namespace pawnstride
