#include "quiz/set/question_set.h"

#include <charconv>

namespace pawnstride {

std::optional<std::int32_t> ParseCategoryNumber(const NullableText& code) {
  if (!code || code->empty()) return std::nullopt;
  const char* first = code->data();
  const char* last = first + code->size();
  std::int32_t value = 0;
  auto [end, error] = std::from_chars(first, last, value);
  if (error != std::errc() || end != last) return std::nullopt;
  return value;
}

}  // namespace pawnstride
