/*
 * Reads category codes as numbers and shortens content bodies for logging.
 */
#include "quiz/set/question_set.h"

#include <charconv>

#include "platform/net/codec.h"

namespace pawnstride {

std::optional<std::int32_t> ParseCategoryNumber(const NullableText& code) {
  if (!code || code->empty()) return std::nullopt;
  const char* first = code->data();
  const char* last = first + code->size();
  std::int32_t value = 0;
  auto [end, error] = std::from_chars(first, last, value);
  // Both checks are needed: an overflowing number sets `error`, while "12a" parses as 12 without
  // error and is refused because `end` stops before `last`.
  if (error != std::errc() || end != last) return std::nullopt;
  return value;
}

std::string LoggedBody(std::string_view body) {
  constexpr std::size_t kExcerptBytes = 96;
  return ps::net::LogQuote(body, kExcerptBytes);
}

}  // namespace pawnstride
