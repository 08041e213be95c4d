#pragma once
// The letter-shaping facility of right-to-left texts: a pure function from a
// logical text to the same text in display order with the Arabic letters in
// their contextual presentation forms (isolated, initial, medial, final, and
// the lam-alef ligatures), ready to be drawn glyph by glyph from left to
// right with no further shaping.
//
// The text is treated paragraph by paragraph ("\n" ends one; "\r" is kept
// where it stands): paragraphs keep their order and each is reordered on its
// own with a right-to-left base direction, so a line that starts with Latin
// words still reads from the right. Mirrored characters (brackets) are
// mirrored in right-to-left runs, and combining marks stay after the letter
// they belong to. The placeholders that ligatures leave behind are removed,
// so every code point of the result is drawn.
//
// Options:
//   showTashkeel    - keep the diacritic marks (harakat, U+064B..U+065F and
//                     U+0670); false removes them before shaping. Marks
//                     between a lam and an alef move after the alef, so
//                     the two still make their ligature.
//   useHinduNumbers - write the digits 0..9 as Arabic-Indic digits
//                     (U+0660..U+0669).
//
// Input that is not valid UTF-8 is decoded with replacement characters.
// Thread: any (no state).

#include <string>
#include <string_view>

namespace pawnstride {

std::string ShapeArabic(std::string_view logical, bool showTashkeel, bool useHinduNumbers);

}  // namespace pawnstride
