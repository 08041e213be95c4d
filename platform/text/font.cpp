/*
 * Adds one trait to a style and keeps the other: Italic made bold gives BoldItalic, and adding a
 * trait twice changes nothing.
 */
#include "platform/text/font.h"

namespace ps {

FontStyle WithBold(FontStyle style) {
  return style == FontStyle::Italic || style == FontStyle::BoldItalic ? FontStyle::BoldItalic
                                                                      : FontStyle::Bold;
}

FontStyle WithItalic(FontStyle style) {
  return style == FontStyle::Bold || style == FontStyle::BoldItalic ? FontStyle::BoldItalic
                                                                    : FontStyle::Italic;
}

}  // namespace ps
