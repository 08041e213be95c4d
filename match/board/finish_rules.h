#pragma once
// The finish as plain values: the weighted quiz score of a finishing seat,
// its place weight, the play time text and the texts of the session-end
// board. Computable without a scene, so that the tests check them alone.

#include <cstdint>
#include <string>

namespace pawnstride {

// The place weight of a finish reported after `announced` finishes were
// announced: 40, 30, 20, 10 for 0 to 3 and 1 after that. In a room left with
// one player the weight is 1, unless the local game was already over.
int PlaceWeight(int announced, int roomPlayerCount, bool gameOverBefore);

// weight × ((correct ÷ answers) × (questions ÷ (questions − correct)) × 100)
// in 32-bit floating point in this order. Where the formula has no finite
// value (no answers, or as many correct answers as the set has questions)
// the score is 0; more correct answers than questions give a negative score,
// which stays negative.
float WeightedScore(int weight, int answers, int correct, int questions);

// A score as the whole number the record keeps: truncated towards zero,
// within the range of the record's integer (0 for a non-finite value).
std::int32_t RecordedScore(float score);
// A score as the session-end board shows it: the recorded score, raised to
// 0 when negative.
std::int32_t ShownScore(float score);

// A duration in seconds as "mm:ss": the minutes part 0 to 59 (whole hours
// dropped) and the seconds, two digits each; whole seconds only, negative
// durations read as 0.
std::string PlayTimeText(double seconds);

// A text in upper case by the Unicode full case mapping (so "ß" gives "SS").
std::string UpperCase(const std::string& text);

}  // namespace pawnstride
