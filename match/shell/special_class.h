#pragma once
// Text helper for names that travel to services with a narrow alphabet.

#include <optional>
#include <string>

namespace pawnstride {

class SpecialClass {
 public:
  // Keeps, in order, exactly the ASCII letters, digits, "." and "_" of `s`
  // (bytes of multi-byte characters are dropped with them); a missing text
  // gives the empty text. "Room 7_a-b.c" gives "Room7_ab.c".
  static std::string RemoveSpecialCharacters(const std::optional<std::string>& s);
};

}  // namespace pawnstride
