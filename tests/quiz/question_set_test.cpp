/*
 * Pins down how question sets are written to and read from JSON, and checks the question set and
 * character pictures that ship with the program. The first tests build small records or texts by
 * hand and compare the writer's exact output, the reader's verdict and the parsed category
 * numbers. The later ones load the built-in resource through the same reader, write it back and
 * then check each question against the character table. That table ties everything together: a
 * character's number is the category number of its questions and the name of its picture.
 */
#include "quiz/set/question_set.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "platform/resources/resources.h"
#include "quiz/set/default_characters.h"

namespace pawnstride {
namespace {

// Apart from the picture and one answer the question keeps its defaults, so the expected text also
// fixes how unset values are written: null for absent texts, 0 or false for the rest. The key
// order is part of the check.
TEST(QuestionSet, QuestionKeysInOrderWithMemoryOnlyFieldsWrittenNull) {
  Question question;
  // A real picture is set so that the null in the output shows it was held back by the writer and
  // not merely missing.
  question.quest_sprite = {std::make_shared<ps::Sprite>(ps::Texture::Create(ps::Image(2, 2)))};
  question.answers.push_back(Answer{"Blue", true, false, std::nullopt});
  EXPECT_EQ(ps::json::Write(question),
            "{\"id\":0,\"question\":null,\"haveQuestionExplanation\":false,\"explanation\":null,"
            "\"index\":0,\"categoryID\":0,\"categoryName\":null,\"typeIndex\":0,"
            "\"catgryCode\":null,\"answers\":[{\"answer\":\"Blue\",\"isCorrect\":true,"
            "\"haveAnswerExplanation\":false,\"explanation\":null}],\"audio\":null,"
            "\"videoPath\":null,\"spritePath\":null,\"quest_sprite\":null,\"rightAnswer\":0,"
            "\"bonus\":0.0,\"time\":0.0}");
  CategoryTextureDetail detail{"Art", "5", question.quest_sprite};
  EXPECT_EQ(ps::json::Write(detail),
            "{\"categoryName\":\"Art\",\"categoryCode\":\"5\",\"categorySprite\":null}");
}

// Null and a missing key are both accepted for these fields, while any other value makes the whole
// read fail. The last two cases are ordinary type errors: a number where text is expected and an
// object where a list is expected.
TEST(QuestionSet, MemoryOnlyFieldsMustBeNullInAFile) {
  struct Case {
    const char* text;
    bool ok;
  };
  for (const Case& c : {
           Case{R"({"questionList":[{"audio":null,"quest_sprite":null}]})", true},
           Case{R"({"questionList":[{"id":3}]})", true},
           Case{R"({"questionList":[{"audio":"clip"}]})", false},
           Case{R"({"questionList":[{"quest_sprite":{}}]})", false},
           Case{R"({"questionList":[{"catgryCode":2}]})", false},
           Case{R"({"questionList":{}})", false},
       }) {
    auto read = ps::json::Read<Quiz>(c.text);
    EXPECT_EQ(read.ok(), c.ok) << c.text << " -> " << read.error;
  }
}

// The whole text must be the number, so leading spaces, trailing letters and hex forms are
// refused. 2147483648 is one above the largest 32-bit signed value and gives no number instead of
// wrapping round.
TEST(QuestionSet, CategoryNumberIsADecimalIntegerOnly) {
  const std::map<std::string, std::optional<std::int32_t>> cases = {{"1", 1},
                                                                    {"12", 12},
                                                                    {"-1", -1},
                                                                    {"0", 0},
                                                                    {"", std::nullopt},
                                                                    {" 1", std::nullopt},
                                                                    {"1a", std::nullopt},
                                                                    {"0x3", std::nullopt},
                                                                    {"2147483648", std::nullopt}};
  for (const auto& [text, expected] : cases) EXPECT_EQ(ParseCategoryNumber(text), expected) << text;
  EXPECT_EQ(ParseCategoryNumber(std::nullopt), std::nullopt);
}

TEST(BuiltInSet, IsCompleteAndInTheWritersFormat) {
  ps::ResourceText resource = ps::Resources().LoadText("DefaultData/DefaultQuestions");
  ASSERT_TRUE(resource.ok()) << resource.error;
  auto read = ps::json::Read<Quiz>(resource.text);
  ASSERT_TRUE(read.ok()) << read.error;
  const Quiz& quiz = read.value;
  // Byte for byte what the question-set writer produces for the same records.
  EXPECT_EQ(ps::json::Write(quiz, ps::json::Indent::Pretty), resource.text);

  ASSERT_GE(quiz.questionList.size(), 40u);
  std::map<int, std::string> names;
  // Maps each category number to its character's name, the reference for every question below.
  for (const DefaultCharacter& c : DefaultCharacters()) names[c.number] = c.name;
  std::map<int, int> perCategory;
  std::set<int> ids;
  int lastNumber = 0;
  for (const Question& q : quiz.questionList) {
    SCOPED_TRACE("question " + std::to_string(q.id));
    EXPECT_TRUE(ids.insert(q.id).second);
    // This must stop the test before the next line, because operator[] on an unknown number would
    // quietly add an empty name to the map.
    ASSERT_TRUE(names.count(q.typeIndex));
    EXPECT_EQ(q.categoryName, names[q.typeIndex]);
    EXPECT_EQ(q.catgryCode, std::to_string(q.typeIndex));
    // Numbers may repeat but not fall, so 1, 1, 2 passes and 1, 2, 1 fails.
    EXPECT_GE(q.typeIndex, lastNumber);  // ordered by category number
    lastNumber = q.typeIndex;
    ASSERT_TRUE(q.question && !q.question->empty());
    EXPECT_TRUE(q.haveQuestionExplanation);
    EXPECT_TRUE(q.explanation && !q.explanation->empty());
    EXPECT_FALSE(q.spritePath || q.videoPath);

    ASSERT_GE(q.answers.size(), 2u);
    ASSERT_LE(q.answers.size(), 4u);
    int correct = 0;
    // The set is made anew for each question; two different questions may share an answer text
    // such as a name.
    std::set<std::string> texts;
    for (std::size_t i = 0; i < q.answers.size(); ++i) {
      const Answer& a = q.answers[i];
      ASSERT_TRUE(a.answer && !a.answer->empty());
      EXPECT_TRUE(texts.insert(*a.answer).second) << "answers are told apart by their text";
      if (a.isCorrect) {
        ++correct;
        // rightAnswer is the zero-based position of the correct answer, so it has to be 2 when the
        // third one is correct.
        EXPECT_EQ(q.rightAnswer, static_cast<int>(i));
      }
    }
    EXPECT_EQ(correct, 1);
    ++perCategory[q.typeIndex];
  }
  // A category that no question used reads as 0 here, which makes a character without questions
  // fail by name.
  for (const auto& [number, name] : names) EXPECT_GT(perCategory[number], 0) << name;
}

TEST(BuiltInCharacters, PicturesAreNamedByNumberAndDrawn) {
  auto pictures = BuildDefaultCategoryPictures(64);
  ASSERT_EQ(pictures.size(), DefaultCharacters().size());
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    const DefaultCharacter& c = DefaultCharacters()[i];
    ASSERT_TRUE(pictures[i] && pictures[i]->texture());
    const ps::Texture& texture = *pictures[i]->texture();
    EXPECT_EQ(texture.name(), std::to_string(c.number));
    // Numbers run from 1 without gaps in table order, so entry 0 is number 1.
    EXPECT_EQ(c.number, static_cast<int>(i) + 1);
    const ps::Image& image = *texture.image();
    ASSERT_EQ(image.width(), 64);
    EXPECT_EQ(image.At(0, 0), ps::kTransparent);
    EXPECT_EQ(image.At(10, 32), c.colour);  // body, left of the letter and below the eyes
    // The letter is white on the lower half of the body.
    int white = 0;
    for (int y = 32; y < 56; ++y)
      for (int x = 16; x < 48; ++x) white += image.At(x, y) == ps::kWhite;
    EXPECT_GT(white, 20) << c.name;
  }
  // Guards against one picture being drawn for every character.
  EXPECT_NE(*pictures[0]->texture()->image(), *pictures[1]->texture()->image());
}

}  // namespace
}  // namespace pawnstride
