// Headless pictures of the quiz screen through the software renderer: a
// picture question with its typed answers, then the explanation popup after a
// wrong tap. The PNGs land in <build>/screenshots/ for a look by eye.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "platform/render/software_renderer.h"
#include "quiz/set/default_characters.h"
#include "tests/quiz_round/round_env.h"
#include "tests/support/screenshot_path.h"

namespace pawnstride::test {
namespace {

using ps::test::ScreenshotPath;

// A landscape: sky, sun, hills.
std::shared_ptr<ps::Sprite> LandscapePicture() {
  ps::Image image(480, 320);
  for (int y = 0; y < 320; ++y)
    for (int x = 0; x < 480; ++x) {
      const float fx = static_cast<float>(x), fy = static_cast<float>(y);
      ps::Rgba8 c{static_cast<std::uint8_t>(120 + y / 4), static_cast<std::uint8_t>(180 + y / 8),
                  250, 255};
      if (std::hypot(fx - 360, fy - 90) < 46) c = {255, 214, 90, 255};
      const float hill = 230 + 30 * std::sin(fx / 60.0f);
      if (fy > hill) c = {70, 160, 90, 255};
      image.Set(x, y, c);
    }
  return std::make_shared<ps::Sprite>(ps::Texture::Create(std::move(image), "landscape"));
}

ps::Rgba8 PixelAt(const ps::SoftwareRenderer& renderer, const ps::ui::UiSystem& ui,
                  const ps::GameObject& object) {
  const auto rect = ui.ToFrame(object.GetComponent<ps::ui::RectTransform>()->worldRect());
  return renderer.frame().At(static_cast<int>(rect.x + 12),
                             static_cast<int>(rect.y + rect.height / 2));
}

TEST(QuizScreenshot, PictureQuestionAndExplanationPopup) {
  Question q = MakeQuestion(
      5, 2, "Geography", "Which of these is the longest river on Earth?",
      {MakeAnswer("The Nile", true), MakeAnswer("The Amazon", false),
       MakeAnswer("The Yangtze, the longest river that flows entirely within one country", false),
       MakeAnswer("The Danube", false)});
  q.spritePath = "/store/QuestionsImgs/5.png";
  q.quest_sprite.value = LandscapePicture();
  q.haveQuestionExplanation = true;
  q.explanation =
      "The Nile runs about 6650 km from the lakes of East Africa to the Mediterranean Sea.";
  RoundEnv env({q}, 6);
  // Drawn only when asked: the frames in between need no pictures.
  ps::SoftwareRenderer renderer;
  // At the reference size, so that the drawn texts are the measured ones.
  env.ui->screen().SetSize(1080, 1920);

  const auto pictures = BuildDefaultCategoryPictures(120);
  for (std::size_t i = 0; i < 6; ++i) {
    env.loader->categoryTexturesList[i].categorySprite.value = pictures[i];
    env.mngr->categoryList[i].textureDetails.categorySprite.value = pictures[i];
  }
  env.mngr->SetProgressCatgryImages();
  env.mngr->UpdateProgressCatgryCount(0, 3);

  env.Ask(2);
  ASSERT_TRUE(env.RunUntilTyped());
  env.Run(3.0);
  env.ui->SetRenderer(&renderer);
  env.ui->Draw();
  env.ui->SetRenderer(nullptr);
  std::string error;
  ASSERT_TRUE(renderer.WriteScreenshot(ScreenshotPath("quiz_question.png"), &error)) << error;
  // The question picture is the one the question carries, and the common
  // size of the answers is the one the longest answer fits at.
  EXPECT_EQ(env.mngr->questionImage->sprite->texture()->name(), "landscape");
  const int common = env.AnswerTextOf(0)->fontSize;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(env.AnswerTextOf(i)->fontSize, common);
  EXPECT_LT(common, env.AnswerTextOf(0)->resizeTextMaxSize);

  ASSERT_TRUE(env.Tap("The Danube"));
  env.Run(2.6);
  ASSERT_TRUE(env.mngr->questionExplanationPopupGO->activeSelf());
  env.ui->SetRenderer(&renderer);
  env.ui->Draw();
  env.ui->SetRenderer(nullptr);
  ASSERT_TRUE(renderer.WriteScreenshot(ScreenshotPath("quiz_explanation.png"), &error)) << error;
  // Under the dimmed screen the tapped button is red; the correct one has
  // its tick.
  const ps::Rgba8 wrong = PixelAt(renderer, *env.ui, *env.ButtonShowing("The Danube"));
  EXPECT_GT(wrong.r, wrong.g + 20);
  EXPECT_TRUE(env.IsMarkedCorrect("The Nile"));
}

}  // namespace
}  // namespace pawnstride::test
