#pragma once
// The question set: the records of a question-set file ("Question.json") and
// of the built-in set, and the category records built from it.
//
// JSON keys are the field names in declaration order; texts may be null
// (std::nullopt, written as null). `audio`, `quest_sprite` and
// `categorySprite` live in memory only: they are always written as null and
// a file must hold null there (anything else makes the file unreadable).
//
// Category identity: a category has a number from 1 (`Question.typeIndex`,
// as decimal text in `Question.catgryCode` and
// `CategoryTextureDetail.categoryCode`) and an index from 0, its position in
// `QuizLoader::categoryTexturesList`, which every per-category list shares.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/image/texture.h"
#include "platform/json/json.h"

namespace pawnstride {

using NullableText = std::optional<std::string>;

// A value that exists in memory only; in JSON it is always null.
template <class T>
struct RuntimeOnly {
  std::shared_ptr<T> value;
  explicit operator bool() const { return static_cast<bool>(value); }
};

// The clip type of a question's sound; questions never carry one.
struct QuestionAudio;

using Picture = RuntimeOnly<ps::Sprite>;

struct Answer {
  NullableText answer;
  bool isCorrect = false;
  bool haveAnswerExplanation = false;
  NullableText explanation;
};
PS_JSON_RECORD(Answer, answer, isCorrect, haveAnswerExplanation, explanation);

struct Question {
  std::int32_t id = 0;
  NullableText question;
  bool haveQuestionExplanation = false;
  NullableText explanation;
  std::int32_t index = 0;
  std::int32_t categoryID = 0;
  NullableText categoryName;
  std::int32_t typeIndex = 0;  // category number; -1 when the writer found no category
  NullableText catgryCode;     // typeIndex in decimal
  std::vector<Answer> answers;
  RuntimeOnly<QuestionAudio> audio;
  NullableText videoPath;   // absolute path of a stored ".mp4", or null
  NullableText spritePath;  // absolute path of a stored ".png", or null
  Picture quest_sprite;     // set by the loader from spritePath
  std::int32_t rightAnswer = 0;
  float bonus = 0.0f;
  float time = 0.0f;
};
PS_JSON_RECORD(Question, id, question, haveQuestionExplanation, explanation, index, categoryID,
               categoryName, typeIndex, catgryCode, answers, audio, videoPath, spritePath,
               quest_sprite, rightAnswer, bonus, time);

struct Quiz {
  std::vector<Question> questionList;
};
PS_JSON_RECORD(Quiz, questionList);

// One category as the picture list knows it.
struct CategoryTextureDetail {
  NullableText categoryName;
  NullableText categoryCode;  // category number in decimal
  Picture categorySprite;
};
PS_JSON_RECORD(CategoryTextureDetail, categoryName, categoryCode, categorySprite);

// One category of the current set, with the round's counters.
struct Category {
  NullableText categoryName;
  std::int32_t categoryScores = 0;
  std::int32_t noOfCorrectAnswers = 0;
  std::int32_t categoryScannedCount = 0;
  std::int32_t categoryCorrectAnswerCount = 0;
  CategoryTextureDetail textureDetails;
};
PS_JSON_RECORD(Category, categoryName, categoryScores, noOfCorrectAnswers, categoryScannedCount,
               categoryCorrectAnswerCount, textureDetails);

// The category number written in `code` (decimal, optional minus, nothing
// else), or nullopt for null, empty or anything that is not a 32-bit integer.
std::optional<std::int32_t> ParseCategoryNumber(const NullableText& code);

// A downloaded or stored content body (a question set, a table of texts) as
// one log line carries it: its first bytes, control characters escaped, and
// its whole length when it is longer. Never the whole body: a campaign's
// sets run to hundreds of kilobytes.
std::string LoggedBody(std::string_view body);

}  // namespace pawnstride

namespace ps::json::detail {

template <class T>
struct Codec<pawnstride::RuntimeOnly<T>> {
  static Json Write(const pawnstride::RuntimeOnly<T>&) { return Json(nullptr); }
  static bool Read(const Json& j, pawnstride::RuntimeOnly<T>&, ReadError& e) {
    if (j.is_null()) return true;
    return Fail(e, "null", j);
  }
};

}  // namespace ps::json::detail
