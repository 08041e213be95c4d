/*
 * Plays rounds from the request on the bus to the published result, and checks what each leaves
 * behind: judgement, sounds, the player's record, explanation popup, board calls and a reset
 * screen. Two parameterized tests cover the ways a question can end and the requests that are
 * refused at once; the single tests cover the question pool, category numbers with a gap, taps
 * that must not count and the handover of the player's record. Times are measured from the moment
 * of asking or judging, because the environment has already run a frame. Waits are a little longer
 * than the delay they cover, so late or repeated effects show up.
 */
#include <gtest/gtest.h>

#include "tests/quiz_round/round_env.h"

namespace pawnstride::test {
namespace {

// How the round is ended once the answers are typed. All but Correct are judged wrong; the last
// one also presses the popup's close button 5 s after the judgement.
enum class Act { Correct, Wrong, TimeOut, WrongThenCloseAt5s };

struct OutcomeCase {
  const char* name;
  Act act;
  // Flag and text are set apart from each other, so a case can have the flag with an empty text.
  bool questionExplanation;  // haveQuestionExplanation
  std::optional<std::string> questionText;
  bool answerExplanations;  // every answer carries "why <answer>"
  MSG_ID published;
  double closeAfter;      // seconds from the judgement to the published result
  std::string popupText;  // shown 2 s after the judgement; empty: no popup
};

// The question belongs to category number 2, which is index 1 in the counters. Its one correct
// answer is second in the list, so code that simply took the first answer would be noticed.
Question OutcomeQuestion(const OutcomeCase& c) {
  auto expl = [&](const char* a) {
    return c.answerExplanations ? std::optional<std::string>(std::string("why ") + a)
                                : std::nullopt;
  };
  // MakeAnswer sets an answer's explanation flag from whether the optional holds a value, so
  // nullopt here also means no flag.
  Question q = MakeQuestion(
      42, 2, "Stars", "Which star is closest?",
      {MakeAnswer("Sirius", false, expl("Sirius")), MakeAnswer("The Sun", true, expl("The Sun")),
       MakeAnswer("Vega", false, expl("Vega")), MakeAnswer("Polaris", false, expl("Polaris"))});
  q.haveQuestionExplanation = c.questionExplanation;
  q.explanation = c.questionText;
  return q;
}

class RoundOutcome : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(RoundOutcome, JudgesRecordsExplainsAndPublishesOnce) {
  const OutcomeCase& c = GetParam();
  // The other question, of category 1, makes sure the asked one is picked by its category and not
  // just because it is alone.
  RoundEnv env({MakeQuestion(1, 1, "Oceans", "Saltiest sea?", {MakeAnswer("Dead Sea", true)}),
                OutcomeQuestion(c)});
  const double asked = env.now();
  env.Ask(2);
  ASSERT_TRUE(env.mngr->quizCanvas->activeSelf());
  EXPECT_EQ(env.mngr->questTxtBox->text, "Which star is closest?");
  ASSERT_TRUE(env.RunUntilTyped());

  // Logical time of the judgement; the delays below count from it and not from the question.
  double judged = 0.0;
  switch (c.act) {
    case Act::Correct:
      ASSERT_TRUE(env.Tap("The Sun"));
      judged = env.now();
      break;
    case Act::Wrong:
    case Act::WrongThenCloseAt5s:
      ASSERT_TRUE(env.Tap("Vega"));
      judged = env.now();
      break;
    case Act::TimeOut: {
      // 20 ticks of one second, each started one frame after the last ended.
      const double due = asked + 20.0 + 20 * RoundEnv::kFrame;
      // The countdown runs from the question on, also while answers are typed. due is 20 + 20 *
      // 0.05 = 21.0 s after asking: no judgement is accepted until 20.9 s, and it must have come
      // by about 21.2 s.
      while (env.now() < due - 2 * RoundEnv::kFrame) {
        env.world.Step(RoundEnv::kFrame);
        ASSERT_FALSE(env.mngr->answerBtnPressed) << "timed out early at " << env.now() - asked;
      }
      while (!env.mngr->answerBtnPressed && env.now() < due + 4 * RoundEnv::kFrame)
        env.world.Step(RoundEnv::kFrame);
      ASSERT_TRUE(env.mngr->answerBtnPressed) << "no time-out by " << env.now() - asked;
      judged = env.now();
      break;
    }
  }
  const bool correct = c.act == Act::Correct;
  EXPECT_EQ(env.mngr->ansResultStatus, correct);
  // Comparing the whole vector also proves that the state was announced just once.
  EXPECT_EQ(env.answerStates, std::vector<bool>{correct});
  EXPECT_EQ(env.SoundsPlayed(env.correctClip), correct ? 1 : 0);
  // A time-out plays neither sound, although it is judged wrong.
  EXPECT_EQ(env.SoundsPlayed(env.wrongClip),
            c.act == Act::Wrong || c.act == Act::WrongThenCloseAt5s);
  // The mark points out the right answer after a wrong one or a time-out; after a correct tap it
  // stays off.
  EXPECT_EQ(env.IsMarkedCorrect("The Sun"), !correct);
  EXPECT_FALSE(env.IsMarkedCorrect("Vega"));
  // With the buttons disabled, a second tap cannot be judged.
  for (auto* text : env.mngr->AnswersBtnsTextsList())
    EXPECT_FALSE(text->gameObject().parent()->GetComponent<ps::ui::Button>()->enabled());

  const User& user = *env.mngr->userInGameDetails;
  EXPECT_EQ(user.totalAttemptedQuestions, 1);
  EXPECT_EQ(user.totalCorrectAnswers, correct ? 1 : 0);
  EXPECT_EQ(user.totalWrongAnswers, correct ? 0 : 1);
  // Index 1 is the asked category; index 0 is checked below to show that its neighbour was left
  // alone.
  EXPECT_EQ(user.characterCategoryStats[1].categoryCorrectAnsCount, correct ? 1 : 0);
  EXPECT_EQ(user.characterCategoryStats[1].categoryWrongAnsCount, correct ? 0 : 1);
  EXPECT_EQ(user.characterCategoryStats[0].categoryWrongAnsCount, 0);
  EXPECT_EQ(env.mngr->categoryList[1].categoryScannedCount, 1);
  EXPECT_EQ(env.mngr->categoryList[1].noOfCorrectAnswers, correct ? 1 : 0);
  ASSERT_EQ(user.answersResponseStats.size(), 1u);
  const StatisticsAnswer& entry = user.answersResponseStats[0];
  EXPECT_EQ(entry.questIndex, 1);
  EXPECT_EQ(entry.questionID, 42);
  // MakeQuestion derives this as 100 plus the category number, 100 + 2.
  EXPECT_EQ(entry.categoryID, 102);
  EXPECT_EQ(entry.questionCategory, 102);
  EXPECT_EQ(entry.categoryName, "Stars");
  EXPECT_EQ(entry.isCorrect, correct);
  auto* counter = env.mngr->catgryProgressImages[1]->Find(quiz_names::kQuestCounterTxt);
  EXPECT_EQ(counter->GetComponent<ps::ui::Text>()->text, correct ? "1" : "0");

  auto* popup = env.mngr->questionExplanationPopupGO.get();
  auto* popupText = popup->Find("Panel/QuestExpText")->GetComponent<ps::ui::Text>();
  // Cases that close after 2.0 s have ended by the time of this check, so only those with 4, 7 or
  // 25 s are looked at.
  if (c.closeAfter > 2.5) {
    env.Run(2.0 + RoundEnv::kFrame);
    EXPECT_EQ(popup->activeSelf(), !c.popupText.empty());
    if (!c.popupText.empty()) {
      EXPECT_EQ(popupText->text, c.popupText);
    }
  }
  if (c.act == Act::WrongThenCloseAt5s) {
    // The check above left the clock at 2.05 s after the judgement, so this runs the remaining
    // 2.95 s.
    env.Run(5.0 - (env.now() - judged));
    ps::Device::CurrentScope scope(env.device);
    ASSERT_TRUE(popup->Find("Panel/CloseButton")->GetComponent<ps::ui::Button>()->Click());
    EXPECT_FALSE(popup->activeSelf());
  }

  // Stops 0.15 s before the expected close and then runs 0.30 s, so the result has to fall inside
  // that window. For a 2.0 s case nothing may be published by 1.85 s, and one result must exist at
  // 2.15 s.
  env.Run(c.closeAfter - (env.now() - judged) - 3 * RoundEnv::kFrame);
  EXPECT_TRUE(env.results().empty()) << "published early";
  EXPECT_TRUE(env.mngr->quizCanvas->activeSelf());
  env.Run(6 * RoundEnv::kFrame);
  ASSERT_EQ(env.results().size(), 1u);
  const ResultRecord r = env.results()[0];
  EXPECT_EQ(r.id, c.published);
  EXPECT_EQ(r.text, correct ? "" : kWrongAnswerText);
  EXPECT_NEAR(r.at - judged, c.closeAfter, 2 * RoundEnv::kFrame);
  EXPECT_FALSE(env.mngr->quizCanvas->activeSelf());
  EXPECT_FALSE(popup->activeSelf());
  // Both flags must be back to false, or the next question would start out as already answered.
  EXPECT_FALSE(env.mngr->answerBtnPressed);
  EXPECT_FALSE(env.mngr->ansResultStatus);
  // A correct answer turns on the hand and the highlight, a wrong one hides the pin highlight. The
  // recorder's seat and turn are both 1, hence the suffix.
  const std::vector<std::string> boardCalls =
      correct ? std::vector<std::string>{"hand1", "highlight1"} : std::vector<std::string>{"hide1"};
  EXPECT_EQ(env.turn->calls, boardCalls);
  // The buttons are back in place, labelled A to D and emptied.
  auto* holder = env.mngr->answerButtonHolder.get();
  for (int i = 0; i < 4; ++i) {
    auto* button = holder->GetChild(static_cast<std::size_t>(i));
    EXPECT_EQ(button->name(), std::to_string(i));
    EXPECT_TRUE(button->activeSelf());
    EXPECT_EQ(button->Find("ImgCircle/ImgCircleText")->GetComponent<ps::ui::Text>()->text,
              std::string(1, static_cast<char>('A' + i)));
    EXPECT_EQ(env.AnswerTextOf(i)->text, "");
    EXPECT_FALSE(button->Find(quiz_names::kCorrectAnswerSprite)->activeSelf());
  }
  // Longer than the popup's full 25 s, so a timer still running after the popup was closed by hand
  // would publish here.
  env.Run(30.0);
  EXPECT_EQ(env.results().size(), 1u) << "a second result was published";
}

// Without an explanation the round closes 2 s after the judgement, and with a popup left open
// after 25 s. Closing the popup at 5 s gives 5 + 2 = 7 s. When the question and its answers both
// have explanations, the question's is shown. The names become part of the test names, so they
// hold letters and digits only.
INSTANTIATE_TEST_SUITE_P(
    Cases, RoundOutcome,
    ::testing::Values(
        OutcomeCase{"CorrectNoExplanation", Act::Correct, false, std::nullopt, false,
                    MSG_ID::CC_SEND_MESSAGE_TO_RESTART_TURN_TIMER, 2.0, ""},
        OutcomeCase{"WrongNoExplanation", Act::Wrong, false, std::nullopt, false,
                    MSG_ID::WRONG_ANSWER_DONT_MOVE, 2.0, ""},
        OutcomeCase{"WrongShowsTappedAnswersExplanation", Act::Wrong, false, std::nullopt, true,
                    MSG_ID::WRONG_ANSWER_DONT_MOVE, 25.0, "why Vega"},
        OutcomeCase{"TimeOutShowsFirstCorrectAnswersExplanation", Act::TimeOut, false, std::nullopt,
                    true, MSG_ID::WRONG_ANSWER_DONT_MOVE, 25.0, "why The Sun"},
        OutcomeCase{"QuestionExplanationWinsOverAnswers", Act::Correct, true,
                    std::string("The Sun is 8 light minutes away."), true,
                    MSG_ID::CC_SEND_MESSAGE_TO_RESTART_TURN_TIMER, 25.0,
                    "The Sun is 8 light minutes away."},
        OutcomeCase{"FlaggedButEmptyExplanationClosesAfter4s", Act::Wrong, true, std::string(),
                    false, MSG_ID::WRONG_ANSWER_DONT_MOVE, 4.0, ""},
        OutcomeCase{"PopupClosedByHandPublishes2sLater", Act::WrongThenCloseAt5s, true,
                    std::string("Vega is 25 light years away."), false,
                    MSG_ID::WRONG_ANSWER_DONT_MOVE, 7.0, "Vega is 25 light years away."}),
    [](const auto& param) { return std::string(param.param.name); });

// Requests that cannot be asked end at once as a wrong answer and change
// nothing of the player's record.
struct UnaskableCase {
  const char* name;
  // The second value is the index into the categories and the third the category number, so {0, 1,
  // 3} means index 1 with number 3.
  QuestionRecvFormat request;
  bool withQuestionsOfCategory3;
  const char* logLine;
};

class UnaskableRequest : public ::testing::TestWithParam<UnaskableCase> {};

TEST_P(UnaskableRequest, ClosesAtOnceAsWrongAnswer) {
  const UnaskableCase& c = GetParam();
  std::vector<Question> set = {
      MakeQuestion(1, 1, "Oceans", "Saltiest sea?", {MakeAnswer("Dead Sea", true)})};
  RoundEnv env(set, 3);
  env.Ask(c.request);
  // No frame has run since Ask, so the result must have been published during the request itself.
  ASSERT_EQ(env.results().size(), 1u);
  EXPECT_EQ(env.results()[0].id, MSG_ID::WRONG_ANSWER_DONT_MOVE);
  EXPECT_EQ(env.results()[0].text, kWrongAnswerText);
  EXPECT_FALSE(env.mngr->quizCanvas->activeSelf());
  EXPECT_TRUE(env.log().Contains(c.logLine)) << c.logLine;
  const User& user = *env.mngr->userInGameDetails;
  EXPECT_EQ(user.totalAttemptedQuestions, 0);
  EXPECT_TRUE(user.answersResponseStats.empty());
  EXPECT_TRUE(env.answerStates.empty());
  // A countdown started by mistake would run out after about 21 s and be seen here as a second
  // result or an attempted question.
  env.Run(25.0);
  EXPECT_EQ(env.results().size(), 1u);
  EXPECT_EQ(user.totalAttemptedQuestions, 0);
}

// Three categories allow numbers 1 to 3 and indexes 0 to 2. {0, 1, 3} has both in range, but index
// 1 holds number 2. {0, 2, 3} is a valid pair and fails later, because the set has neither a
// question of category 3 nor a general one.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnaskableRequest,
    ::testing::Values(
        UnaskableCase{"NumberAboveCounters", {0, 3, 4}, false, "Invalid Category ID Scanned"},
        UnaskableCase{"NumberZero", {0, -1, 0}, false, "Invalid Category ID Scanned"},
        UnaskableCase{"IndexNegative", {0, -1, 1}, false, "Invalid Category ID Scanned"},
        UnaskableCase{"IndexAboveCounters", {0, 7, 2}, false, "Invalid Category ID Scanned"},
        UnaskableCase{"NumberNotTheOneAtTheIndex", {0, 1, 3}, false, "Invalid Category ID Scanned"},
        UnaskableCase{"NoQuestionAndNoGeneral", {0, 2, 3}, false, "no \"General\" question"}),
    [](const auto& param) { return std::string(param.param.name); });

// No question has number 3, so the general one is used. It is the whole pool, so the second round
// can only go on by drawing it again.
TEST(RoundPool, FallsBackToGeneralQuestionsAndRedrawsAskedOnes) {
  RoundEnv env({MakeQuestion(1, 1, "Oceans", "Saltiest sea?", {MakeAnswer("Dead Sea", true)}),
                MakeQuestion(2, 1, "General knowledge", "Largest planet?",
                             {MakeAnswer("Jupiter", true), MakeAnswer("Mars", false)})});
  for (int round = 0; round < 2; ++round) {
    env.Ask(3);
    ASSERT_TRUE(env.mngr->currentAskedQuestion.has_value());
    EXPECT_EQ(env.mngr->currentAskedQuestion->id, 2);
    ASSERT_TRUE(env.RunUntilTyped());
    ASSERT_TRUE(env.Tap("Jupiter"));
    // Just past the 2 s close of a question without explanation, so the next Ask meets a finished
    // round.
    env.Run(2.2);
  }
  EXPECT_EQ(env.results().size(), 2u);
  // Both answers count for the category that was asked, index 2, and not for number 1, which the
  // general question itself carries.
  EXPECT_EQ(env.mngr->userInGameDetails->characterCategoryStats[2].categoryCorrectAnsCount, 2);
}

// Categories numbered 1, 2 and 4: the third is asked by number 4, and its
// counters, progress slot and picture are those at index 2.
TEST(RoundCategories, NumbersWithAGapAreAskedAndCountedAtTheirIndex) {
  RoundEnv env({MakeQuestion(1, 1, "Oceans", "Saltiest sea?", {MakeAnswer("Dead Sea", true)}),
                MakeQuestion(4, 4, "Rivers", "Longest river?",
                             {MakeAnswer("Nile", true), MakeAnswer("Rhine", false)})});
  env.Run(2.5);  // past the round's own rebuild of the counters at 2 s
  GiveNumberedCategories(*env.loader, *env.mngr, std::vector<int>{1, 2, 4});
  // The texture's pointer identifies this picture below, so its pixels do not matter.
  auto picture = std::make_shared<ps::Sprite>(ps::Texture::Create(ps::Image(4, 4), "4"));
  env.mngr->categoryList[2].textureDetails.categorySprite = {picture};
  // Counters and slots are rebuilt from the new list, in the same order as in the RoundEnv
  // constructor.
  env.mngr->SetCatgrySavingDataList();
  env.mngr->SetProgressCatgryImages();

  // Taking number minus one as the index would give 3, past the end of three categories; the
  // request carries index 2 itself.
  env.Ask(QuestionRecvFormat{0, 2, 4});
  ASSERT_TRUE(env.mngr->currentAskedQuestion.has_value());
  EXPECT_EQ(env.mngr->currentAskedQuestion->id, 4);
  ASSERT_TRUE(env.mngr->questionImage->sprite.has_value());
  // The question has no picture of its own, so the category's is shown.
  EXPECT_EQ(env.mngr->questionImage->sprite->texture(), picture->texture());
  ASSERT_TRUE(env.RunUntilTyped());
  ASSERT_TRUE(env.Tap("Nile"));
  env.Run(2.2);
  ASSERT_EQ(env.results().size(), 1u);
  EXPECT_EQ(env.results()[0].id, MSG_ID::CC_SEND_MESSAGE_TO_RESTART_TURN_TIMER);
  const User& user = *env.mngr->userInGameDetails;
  EXPECT_EQ(user.characterCategoryStats[2].categoryCorrectAnsCount, 1);
  EXPECT_EQ(env.mngr->categoryList[2].noOfCorrectAnswers, 1);
  auto* counter = env.mngr->catgryProgressImages[2]->Find(quiz_names::kQuestCounterTxt);
  EXPECT_EQ(counter->GetComponent<ps::ui::Text>()->text, "1");
}

TEST(RoundTaps, TapsThatAreNoAnswerChangeNothing) {
  RoundEnv env({MakeQuestion(1, 1, "Oceans", "Saltiest sea?",
                             {MakeAnswer("Dead Sea", true), MakeAnswer("Baltic", false)})});
  env.Ask(1);
  // While the texts are fitted they stand in question order, and the
  // buttons are on: a tap then is not judged.
  ASSERT_TRUE(env.mngr->fittingAnswerTexts());
  // The click is delivered, so Tap returns true; only the judgement must be missing.
  EXPECT_TRUE(env.Tap("Dead Sea"));
  EXPECT_FALSE(env.mngr->answerBtnPressed);
  ASSERT_TRUE(env.RunUntilTyped());
  // A button whose text is no answer of the question.
  env.ButtonShowing("Baltic")->Find(quiz_names::kAnswerText)->GetComponent<ps::ui::Text>()->text =
      "Caspian";
  // Answers are judged by the text on the button, and this one now matches none of the question's.
  EXPECT_TRUE(env.Tap("Caspian"));
  EXPECT_FALSE(env.mngr->answerBtnPressed);
  EXPECT_EQ(env.mngr->userInGameDetails->totalAttemptedQuestions, 0);
  EXPECT_TRUE(env.answerStates.empty());
}

TEST(RoundTaps, TapInTheLastSecondStopsTheCountdown) {
  RoundEnv env({MakeQuestion(1, 1, "Oceans", "Saltiest sea?",
                             {MakeAnswer("Dead Sea", true), MakeAnswer("Baltic", false)})});
  env.Ask(1);
  while (env.timer->questionTimeLeft > 0.0f) env.world.Step(RoundEnv::kFrame);
  // The time left reads 0 while the last tick is still running, and in that moment the round must
  // still take an answer.
  ASSERT_FALSE(env.mngr->answerBtnPressed);
  ASSERT_TRUE(env.Tap("Baltic"));
  // Covers the rest of the tick and the 2 s until the close, so a time-out after the tap would add
  // a second attempt or result.
  env.Run(10.0);
  const User& user = *env.mngr->userInGameDetails;
  EXPECT_EQ(user.totalAttemptedQuestions, 1);
  EXPECT_EQ(user.totalWrongAnswers, 1);
  EXPECT_EQ(user.answersResponseStats.size(), 1u);
  EXPECT_EQ(env.answerStates.size(), 1u);
  EXPECT_EQ(env.results().size(), 1u);
}

TEST(RoundTaps, EitherOfTwoCorrectAnswersIsCorrectAndBothAreMarked) {
  const auto question = MakeQuestion(1, 1, "Oceans", "Which are oceans?",
                                     {MakeAnswer("Pacific", true), MakeAnswer("Baltic", false),
                                      MakeAnswer("Atlantic", true), MakeAnswer("Caspian", false)});
  for (const char* tap : {"Pacific", "Atlantic"}) {
    // A question is judged once, so each tap gets its own environment.
    RoundEnv env({question});
    env.Ask(1);
    ASSERT_TRUE(env.RunUntilTyped());
    ASSERT_TRUE(env.Tap(tap));
    EXPECT_TRUE(env.mngr->ansResultStatus) << tap;
  }
  RoundEnv env({question});
  env.Ask(1);
  ASSERT_TRUE(env.RunUntilTyped());
  // The marks appear only after a wrong answer, so both can be seen only by tapping one.
  ASSERT_TRUE(env.Tap("Caspian"));
  EXPECT_FALSE(env.mngr->ansResultStatus);
  EXPECT_TRUE(env.IsMarkedCorrect("Pacific"));
  EXPECT_TRUE(env.IsMarkedCorrect("Atlantic"));
  EXPECT_FALSE(env.IsMarkedCorrect("Baltic"));
}

TEST(RoundRecord, RegistrationRecordGetsFreshCountersAndBadPayloadsAreIgnored) {
  RoundEnv env({MakeQuestion(1, 1, "Oceans", "Saltiest sea?", {MakeAnswer("Dead Sea", true)})});
  auto user = std::make_shared<User>(std::string("ana_7"), std::string("a@b.c"), 30);
  // Nine entries do not match the three categories, so leftover counters would show in the size
  // checked at the end.
  user->characterCategoryStats.resize(9);
  {
    ps::Device::CurrentScope scope(env.device);
    // Each message has a known id but a payload of the wrong type: a string in place of a record,
    // a number in place of a request.
    RXMsg::Publish(env.device, RXMsg::Create(MSG_ID::SET_USER_STATS_ATSTART, std::string("x")));
    RXMsg::Publish(env.device, RXMsg::Create(MSG_ID::SEND_SELECTED_QUESTION_DETAILS, 5));
  }
  EXPECT_NE(env.mngr->userInGameDetails, user);
  // A payload of the wrong type is dropped without a result, unlike a readable request that cannot
  // be asked, which ends as a wrong answer.
  EXPECT_TRUE(env.results().empty());
  {
    ps::Device::CurrentScope scope(env.device);
    RXMsg::Publish(env.device, RXMsg::Create(MSG_ID::SET_USER_STATS_ATSTART, user));
  }
  EXPECT_EQ(env.mngr->userInGameDetails, user);  // the same record, not a copy
  EXPECT_EQ(env.mngr->currentGameMode, QuizMngr::GameMode::Quiz);
  // The nine entries have become three, one for each category, named and starting at zero.
  ASSERT_EQ(user->characterCategoryStats.size(), 3u);
  EXPECT_EQ(user->characterCategoryStats[2].categoryName, "Category 3");
  EXPECT_EQ(user->characterCategoryStats[2].categoryCorrectAnsCount, 0);
}

}  // namespace
}  // namespace pawnstride::test
