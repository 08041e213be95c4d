/*
 * Checks what the quiz screen shows for a question: the pace and order in which answers are typed,
 * the grid of category progress slots, the enlarged picture, and whether a video plays. The grid
 * is already laid out when RoundEnv is constructed; the other tests ask through the bus with Ask
 * and then move logical time on, so machine speed does not matter. Random order is covered by
 * repeating a test over fixed seeds. Settings such as the video folders must be in place before
 * Ask.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "platform/ui/layout.h"
#include "platform/video/generated_assets.h"
#include "tests/quiz_round/round_env.h"
#include "tests/support/temp_dir.h"

namespace pawnstride::test {
namespace {

TEST(AnswerPanel, TypesAtAnswersPerTotalLengthAfterAQuarterSecond) {
  // Four answers of ten characters: 4 / 40 = 0.1 s per character.
  RoundEnv env({MakeQuestion(1, 1, "Oceans", "Which?",
                             {MakeAnswer("Atlantic 1", true), MakeAnswer("Atlantic 2", false),
                              MakeAnswer("Atlantic 3", false), MakeAnswer("Atlantic 4", false)})});
  const double asked = env.now();
  env.Ask(1);
  // Stops one frame short of the quarter second, at 0.20 s, where the first character must still
  // be missing.
  env.Run(0.25 - RoundEnv::kFrame);
  EXPECT_EQ(env.AnswerTextOf(0)->text, "");  // fitted, emptied, not yet typed
  // Brings the clock to 0.70 s after the question, between the fifth character at 0.65 s and the
  // sixth at 0.75 s, so a frame of rounding cannot change the count.
  env.Run(RoundEnv::kFrame + 0.45);
  EXPECT_FLOAT_EQ(env.mngr->ansTypeSpeed, 0.1f);
  EXPECT_EQ(env.AnswerTextOf(0)->text.size(), 5u);  // at 0.25, 0.35, ... 0.65 s
  // Each answer: nine waits of 0.1 s and a frame; then the buttons take taps.
  ASSERT_TRUE(env.RunUntilTyped());
  // That is 0.25 + 4 * 0.95 = 4.05 s, give or take 0.1 s. The first character of an answer needs
  // no wait, hence nine waits for ten characters.
  EXPECT_NEAR(env.now() - asked, 0.25 + 4 * (0.9 + RoundEnv::kFrame), 2 * RoundEnv::kFrame);
  std::set<std::string> shown;
  for (int i = 0; i < 4; ++i) shown.insert(env.AnswerTextOf(i)->text);
  // The order is random, so only the set is checked: four different texts mean no answer was
  // dropped or shown twice.
  EXPECT_EQ(shown.size(), 4u);
}

// Four answers of 150 characters: 4 / 600 s per character, far below a
// frame. Typing follows logical time, so at 30 or 10 frames a second every
// answer is typed in about a second, as at any other frame rate.
TEST(AnswerPanel, LongAnswersAreTypedAtTheirRateWhateverTheFrameRate) {
  for (const double frame : {1.0 / 30.0, 0.1}) {
    SCOPED_TRACE(frame);
    std::vector<Answer> answers;
    for (char c : std::string("ABCD")) answers.push_back(MakeAnswer(std::string(150, c), c == 'A'));
    RoundEnv env({MakeQuestion(1, 1, "Oceans", "Which?", answers)});
    const double asked = env.now();
    env.Ask(1);
    while (env.now() < asked + 0.25 + 0.5) env.world.Step(frame);
    const double typing = env.now() - (asked + 0.25);
    const auto firstLength = static_cast<double>(env.AnswerTextOf(0)->text.size());
    // After about 0.5 s the first answer should hold 1 + 0.5 * 150 = 76 characters. The margin is
    // what one frame can add, 15 characters at 0.1 s, plus two.
    EXPECT_NEAR(firstLength, 1.0 + typing * 600.0 / 4.0, 150.0 * frame + 2.0);
    // The limit is generous so that slow typing fails on the bound below: one character per 0.1 s
    // frame would take 15 s per answer, while the bound for all four is about 5.1 s.
    ASSERT_TRUE(env.RunUntilTyped(20.0, frame));
    // 149 waits of 1/150 s per answer, plus a frame or two each.
    EXPECT_LT(env.now() - asked, 0.25 + 4.0 * (149.0 / 150.0 + 2.0 * frame) + frame);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(env.AnswerTextOf(i)->text.size(), 150u);
  }
}

// Each seed gives one order. The test needs both answers to turn up in the first place at least
// once in twelve seeds, and the two unused buttons to stay hidden and empty in all of them.
TEST(AnswerPanel, TwoAnswersFillAAndBInRandomOrder) {
  std::set<std::string> firstSeen;
  for (std::uint64_t seed = 1; seed <= 12; ++seed) {
    RoundEnv env({MakeQuestion(1, 1, "Oceans", "Which?",
                               {MakeAnswer("Pacific", true), MakeAnswer("Baltic", false)})},
                 3, seed);
    env.Ask(1);
    ASSERT_TRUE(env.RunUntilTyped());
    auto* holder = env.mngr->answerButtonHolder.get();
    EXPECT_TRUE(holder->GetChild(0)->activeSelf());
    EXPECT_TRUE(holder->GetChild(1)->activeSelf());
    EXPECT_FALSE(holder->GetChild(2)->activeSelf());
    EXPECT_FALSE(holder->GetChild(3)->activeSelf());
    EXPECT_EQ(env.AnswerTextOf(2)->text, "");
    // The first place keeps the name "0" whichever answer it shows.
    EXPECT_EQ(holder->GetChild(0)->name(), "0");
    firstSeen.insert(env.AnswerTextOf(0)->text);
  }
  EXPECT_EQ(firstSeen, (std::set<std::string>{"Pacific", "Baltic"}));
}

TEST(AnswerPanel, MoreThanFourAnswersAlwaysShowACorrectOne) {
  std::vector<Answer> six;
  // Only the last of the six is correct, so taking the first four would miss it. A blind draw of
  // four would miss it in one case out of three, which fifteen seeds would almost surely reveal.
  for (int i = 0; i < 6; ++i) six.push_back(MakeAnswer("Answer " + std::to_string(i), i == 5));
  for (std::uint64_t seed = 1; seed <= 15; ++seed) {
    RoundEnv env({MakeQuestion(1, 1, "Oceans", "Which?", six)}, 3, seed);
    env.Ask(1);
    ASSERT_TRUE(env.RunUntilTyped());
    EXPECT_NE(env.ButtonShowing("Answer 5"), nullptr) << "seed " << seed;
    ASSERT_TRUE(env.Tap("Answer 5"));
    EXPECT_TRUE(env.mngr->ansResultStatus);
  }
}

TEST(AnswerPanel, EmptyAnswersDivideNothingByZeroAndStillTakeTaps) {
  RoundEnv env(
      {MakeQuestion(1, 1, "Oceans", "Which?",
                    {MakeAnswer("", true), Answer{std::nullopt, false, false, std::nullopt}})});
  env.Ask(1);
  ASSERT_TRUE(env.RunUntilTyped());
  // With no characters to type the speed must come out as 0, not as infinity from 4 / 0.
  EXPECT_EQ(env.mngr->totalAnswerLength, 0.0f);
  EXPECT_EQ(env.mngr->ansTypeSpeed, 0.0f);
  // A null text compares as "": the first answer with that text is judged.
  ASSERT_TRUE(env.Tap(""));
  EXPECT_TRUE(env.mngr->ansResultStatus);
}

TEST(ProgressGrid, CellSizeFollowsTheCategoryCountAndSurplusSlotsHide) {
  struct Case {
    int categories;
    ps::ui::Vec2 cell;
  };
  // Five and seven sit on either side of six, the one count here with the larger cells and the
  // spacing checked below.
  for (const Case c : {Case{5, {100, 100}}, Case{6, {120, 120}}, Case{7, {100, 100}}}) {
    RoundEnv env({MakeQuestion(1, 1, "Oceans", "Which?", {MakeAnswer("Yes", true)})}, c.categories);
    auto* grid =
        env.mngr->catgryProgressImages[0]->parent()->GetComponent<ps::ui::GridLayoutGroup>();
    EXPECT_EQ(grid->cellSize, c.cell) << c.categories;
    if (c.categories == 6) {
      EXPECT_EQ(grid->spacing, (ps::ui::Vec2{75, 0}));
    }
    // Slots from index c.categories onwards must be hidden: with five categories, slots 0 to 4
    // show.
    for (std::size_t i = 0; i < env.mngr->catgryProgressImages.size(); ++i)
      EXPECT_EQ(env.mngr->catgryProgressImages[i]->activeSelf(),
                i < static_cast<std::size_t>(c.categories));
  }
}

TEST(QuestionMedia, PictureEnlargesAndEveryQuestionStartsAtScaleOne) {
  RoundEnv env({MakeQuestion(1, 1, "Oceans", "Which?", {MakeAnswer("Yes", true)})});
  env.Ask(1);
  auto& rt = *env.mngr->questionImage->GetComponent<ps::ui::RectTransform>();
  env.mngr->EnlargeQuestionImage();
  EXPECT_EQ(rt.localScale, (ps::ui::Vec3{2, 2, 2}));
  env.mngr->EnlargeQuestionImage();
  EXPECT_EQ(rt.localScale, ps::ui::Vec3::One());
  // Leaves the picture at scale 2, so the next Ask has something to reset.
  env.mngr->EnlargeQuestionImage();
  env.Ask(1);
  EXPECT_EQ(rt.localScale, ps::ui::Vec3::One());
  // Neither the question nor its category has a picture: the question mark.
  EXPECT_EQ(env.mngr->questionImage->sprite->texture()->name(), "defaultQuestionSprite");
}

TEST(QuestionMedia, VideoOnlyFromTheDataFolderOrBuiltInAssets) {
  // A copy outside the store folder, and the store holding a link to it.
  const ps::test::TempDir scratch("ps_round");
  const std::string outside = scratch / "video.mp4";
  std::filesystem::copy_file(ps::GeneratedTutorialClipPath(), outside);
  const std::string store = scratch / "store";
  std::filesystem::create_directories(store);
  const std::string link = store + "/0.mp4";
  // The link's own path lies inside the store, so it can only be refused by looking at where it
  // leads. The store directory has to exist before the link is made.
  std::filesystem::create_symlink(outside, link);
  struct Case {
    std::string path;
    bool plays;
    const char* log;
  };
  // The refused copy has the same content as the clip that plays, so location alone decides. The
  // last path is in an allowed folder but names no file, which gives a different log line.
  for (const Case& c :
       {Case{ps::GeneratedTutorialClipPath(), true, "Video Avaialable"},
        Case{outside, false, "not under the data folder"},
        Case{link, false, "not under the data folder"},
        Case{ps::GeneratedAssetsDir() + "/Videos/missing.mp4", false, "Video Not Avaialable"}}) {
    Question q = MakeQuestion(1, 1, "Oceans", "Which?", {MakeAnswer("Yes", true)});
    q.videoPath = c.path;
    RoundEnv env({q});
    env.mngr->videoFolders = {store, ps::GeneratedAssetsDir()};
    env.Ask(1);
    EXPECT_TRUE(env.log().Contains(c.log)) << c.path;
    EXPECT_EQ(env.mngr->quizVideoViewer->activeSelf(), c.plays) << c.path;
    // The player may be null when no video was opened, so it is tested before isPlaying.
    const bool playing = env.mngr->quizMediaPlayer() && env.mngr->quizMediaPlayer()->isPlaying();
    EXPECT_EQ(playing, c.plays) << c.path;
    if (c.plays) {
      // The picture is left as it was: the built screen's question mark.
      EXPECT_EQ(env.mngr->questionImage->sprite->texture()->name(), "defaultQuestionSprite");
      env.Run(1.0);
      EXPECT_GT(env.mngr->quizMediaPlayer()->currentSeconds(), 0.9);
    }
  }
}

}  // namespace
}  // namespace pawnstride::test
