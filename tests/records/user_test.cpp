/*
 * Pins the JSON of the user record and of the registration form, and checks that a user survives
 * writing and reading. The distinction kept throughout is between a text that was never set,
 * written as null, and one set to an empty string, written as "". Both must come back as they went
 * in.
 */
#include <gtest/gtest.h>

#include "match/records/user.h"

namespace pawnstride {
namespace {

using ps::json::Indent;
using ps::json::Read;
using ps::json::Write;

TEST(UserRecord, GoldenJsonOfBothConstructors) {
  EXPECT_EQ(Write(User{}),
            R"({"username":null,"userEmail":null,"userAge":0,"division":null,"quizScore":0,)"
            R"("totalScore":0,"scores":0,"playTime":null,"totalRounds":0,"totalWrongAnswers":0,)"
            R"("totalCorrectAnswers":0,"totalAttemptedQuestions":0,"characterCategoryStats":[],)"
            R"("answersResponseStats":[]})");

  // This constructor differs from the default one in more than its arguments: playTime becomes an
  // empty string instead of null and totalRounds starts at 1, while division stays null.
  User older("Ana", "ana@example.org", 12);
  EXPECT_EQ(Write(older),
            R"({"username":"Ana","userEmail":"ana@example.org","userAge":12,"division":null,)"
            R"("quizScore":0,"totalScore":0,"scores":0,"playTime":"","totalRounds":1,)"
            R"("totalWrongAnswers":0,"totalCorrectAnswers":0,"totalAttemptedQuestions":0,)"
            R"("characterCategoryStats":[],"answersResponseStats":[]})");
}

TEST(UserRecord, AnswerLogSkipsInMemoryFieldsAndRoundTrips) {
  User u;
  u.username = "Ana_Smith_17";
  u.division = "";
  u.characterCategoryStats.push_back({"Nature", 2, 1});
  // Six arguments go in but four keys come out. questIndex is among the values left in memory, so
  // after reading it is back at 0.
  u.answersResponseStats.emplace_back(5, 3, 41, 3, "Nature", true);
  EXPECT_EQ(Write(u.answersResponseStats[0]),
            R"({"questionID":41,"questionCategory":3,"categoryName":"Nature","isCorrect":true})");

  const std::string pretty = Write(u, Indent::Pretty);
  // Pretty output puts a member on its own line with two spaces of indent and one space after the
  // colon.
  EXPECT_NE(pretty.find("\n  \"username\": \"Ana_Smith_17\",\n"), std::string::npos);
  auto back = Read<User>(pretty);
  ASSERT_TRUE(back.ok()) << back.error;
  EXPECT_EQ(back.value.division, std::optional<std::string>(""));  // empty stays empty
  EXPECT_FALSE(back.value.playTime.has_value());                   // null stays null
  ASSERT_EQ(back.value.answersResponseStats.size(), 1u);
  EXPECT_EQ(back.value.answersResponseStats[0].questIndex, 0);  // not serialised
  EXPECT_EQ(back.value.answersResponseStats[0].questionID, 41);
  EXPECT_EQ(back.value.characterCategoryStats[0].categoryCorrectAnsCount, 2);
}

// userAge is left unset here, and its key is still written, with null as the value.
TEST(UserRecord, RegistrationFormIsCompactWithNullAge) {
  UserRegistrationData form;
  form.userName = "Ana";
  form.userEmail = "ana@example.org";
  form.userDivision = "5B";
  EXPECT_EQ(
      Write(form),
      R"({"userName":"Ana","userEmail":"ana@example.org","userAge":null,"userDivision":"5B"})");
}

}  // namespace
}  // namespace pawnstride
