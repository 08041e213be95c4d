/*
 * Filters a text one byte at a time against fixed ASCII ranges, so the result does not depend on
 * the locale.
 */
#include "match/shell/special_class.h"

namespace pawnstride {

std::string SpecialClass::RemoveSpecialCharacters(const std::optional<std::string>& s) {
  std::string out;
  if (!s) return out;
  for (char c : *s) {
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '.' || c == '_';
    if (keep) out.push_back(c);
  }
  return out;
}

}  // namespace pawnstride
