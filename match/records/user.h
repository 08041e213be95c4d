#pragma once
// The player's record for a whole match, and the saved registration form.
// JSON keys are the field names in declaration order; texts may be null
// (std::nullopt, written as null), which stays distinct from the empty text.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/json/json.h"

namespace pawnstride {

using NullableText = std::optional<std::string>;

// One category's counters of one player.
struct CategoryStats {
  NullableText categoryName;
  std::int32_t categoryCorrectAnsCount = 0;
  std::int32_t categoryWrongAnsCount = 0;
};
PS_JSON_RECORD(CategoryStats, categoryName, categoryCorrectAnsCount, categoryWrongAnsCount);

// One judged question. questIndex and categoryID live in memory only and
// are absent from the JSON (so they read back as 0).
struct StatisticsAnswer {
  StatisticsAnswer() = default;
  StatisticsAnswer(std::int32_t questIndex, std::int32_t categoryID, std::int32_t questID,
                   std::int32_t catetegoryServerID, NullableText categoryName, bool isCorrect);

  std::int32_t questIndex = 0;
  std::int32_t categoryID = 0;
  std::int32_t questionID = 0;
  std::int32_t questionCategory = 0;
  NullableText categoryName;
  bool isCorrect = false;
};
PS_JSON_RECORD(StatisticsAnswer, questionID, questionCategory, categoryName, isCorrect);

struct User {
  User() = default;
  // The older registration screen's constructor; the picture is not used.
  User(NullableText name, NullableText email, std::int32_t age, const void* image = nullptr);

  NullableText username;
  NullableText userEmail;
  std::int32_t userAge = 0;
  NullableText division;
  std::int32_t quizScore = 0;
  std::int32_t totalScore = 0;
  std::int32_t scores = 0;
  NullableText playTime;
  std::int32_t totalRounds = 0;
  std::int32_t totalWrongAnswers = 0;
  std::int32_t totalCorrectAnswers = 0;
  std::int32_t totalAttemptedQuestions = 0;
  std::vector<CategoryStats> characterCategoryStats;
  std::vector<StatisticsAnswer> answersResponseStats;
};
PS_JSON_RECORD(User, username, userEmail, userAge, division, quizScore, totalScore, scores,
               playTime, totalRounds, totalWrongAnswers, totalCorrectAnswers,
               totalAttemptedQuestions, characterCategoryStats, answersResponseStats);

// The registration form as saved between starts (compact JSON in the
// stored setting "SavedRegFillData").
struct UserRegistrationData {
  NullableText userName;
  NullableText userEmail;
  NullableText userAge;
  NullableText userDivision;
};
PS_JSON_RECORD(UserRegistrationData, userName, userEmail, userAge, userDivision);

}  // namespace pawnstride
