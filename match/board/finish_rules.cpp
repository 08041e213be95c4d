/*
 * Computes the numbers and texts of a finish without touching the scene. A place weight feeds the
 * weighted score, which is then cut to a 32-bit integer for the record and raised to zero for
 * display.
 */
#include "match/board/finish_rules.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <array>
#include <cmath>
#include <limits>

namespace pawnstride {

int PlaceWeight(int announced, int roomPlayerCount, bool gameOverBefore) {
  static constexpr std::array<int, 4> kWeights = {40, 30, 20, 10};
  // Tested before the table, so a lone player with nothing announced gets 1 and not 40.
  if (roomPlayerCount == 1 && !gameOverBefore) return 1;
  if (announced >= 0 && announced < static_cast<int>(kWeights.size()))
    return kWeights[static_cast<std::size_t>(announced)];
  return 1;
}

float WeightedScore(int weight, int answers, int correct, int questions) {
  // Both cases would divide by zero below. Worked case: weight 40, 10 answers, 5 correct, 10
  // questions gives 0.5 × 2 × 100 × 40 = 4000.
  if (answers == 0 || questions == correct) return 0.0f;
  const float a = static_cast<float>(answers);
  const float c = static_cast<float>(correct);
  const float t = static_cast<float>(questions);
  const float w = static_cast<float>(weight);
  // Each step is stored in a float so that no wider intermediate is kept.
  const float share = c / a;
  const float rarity = t / (t - c);
  const float product = share * rarity;
  const float percent = product * 100.0f;
  const float score = w * percent;
  return std::isfinite(score) ? score : 0.0f;
}

std::int32_t RecordedScore(float score) {
  if (!std::isfinite(score)) return 0;
  constexpr float kLow = static_cast<float>(std::numeric_limits<std::int32_t>::min());
  // 2^31 is the first float above the range.
  constexpr float kHigh = 2147483648.0f;
  // Converting a float outside the integer's range is undefined in C++, so both ends are clamped
  // before the cast.
  if (score <= kLow) return std::numeric_limits<std::int32_t>::min();
  if (score >= kHigh) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(score);
}

std::int32_t ShownScore(float score) {
  const std::int32_t recorded = RecordedScore(score);
  return recorded < 0 ? 0 : recorded;
}

std::string PlayTimeText(double seconds) {
  const double whole = std::isfinite(seconds) && seconds > 0.0 ? std::floor(seconds) : 0.0;
  // Hours are dropped while still a double, so a huge duration cannot overflow the int. 3725 s
  // leaves 125, shown as "02:05".
  const int total = static_cast<int>(std::fmod(whole, 3600.0));
  const int minutes = total / 60, secs = total % 60;
  return {static_cast<char>('0' + minutes / 10), static_cast<char>('0' + minutes % 10), ':',
          static_cast<char>('0' + secs / 10), static_cast<char>('0' + secs % 10)};
}

std::string UpperCase(const std::string& text) {
  std::string out;
  // The root locale keeps the result independent of the device's language.
  icu::UnicodeString::fromUTF8(text).toUpper(icu::Locale::getRoot()).toUTF8String(out);
  return out;
}

}  // namespace pawnstride
