// Headless pictures of screens in English and in Arabic with the sample
// campaign's texts: the quiz screen during a question, and a screen of
// interface texts (title, form field with placeholder, status lines, a
// paragraph). The PNGs land in <build>/screenshots/ for a look by eye.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/json/json.h"
#include "platform/render/software_renderer.h"
#include "platform/ui/input_field.h"
#include "presentation/rtl/arabic_shaper.h"
#include "presentation/rtl/arabic_translator_ctrl.h"
#include "quiz/set/default_characters.h"
#include "tests/quiz_round/round_env.h"
#include "tests/support/screenshot_path.h"

namespace pawnstride::test {
namespace {

// Paths are taken relative to PAWNSTRIDE_SOURCE_DIR. An unset or empty variable falls back to the
// working directory, so "devhost/x" becomes "./devhost/x".
std::string SourcePath(const std::string& relative) {
  const char* source = std::getenv("PAWNSTRIDE_SOURCE_DIR");
  return std::string(source && *source ? source : ".") + "/" + relative;
}

using ps::test::ScreenshotPath;

// A file that does not open reaches the parser as empty text, and the file name in the failure
// message then tells which sample was meant. The check is EXPECT because ASSERT can only be used
// in functions that return void.
ps::json::Json ReadSample(const std::string& file) {
  std::ifstream in(SourcePath("devhost/sample/" + file));
  std::stringstream text;
  text << in.rdbuf();
  auto parsed = ps::json::Parse(text.str());
  EXPECT_TRUE(parsed.ok()) << file << ": " << parsed.error;
  return parsed.value;
}

// Climbs the parents to the topmost object; a null start gives null back.
ps::GameObject* RootOf(ps::GameObject* o) {
  while (o && o->parent()) o = o->parent();
  return o;
}

// The renderer lives on this stack frame, so it must be detached again before the function returns
// or the UI system would keep a dangling pointer. A failed ASSERT here leaves only this helper;
// the calling test runs on.
void Capture(ps::ui::UiSystem& ui, const std::string& name) {
  ps::SoftwareRenderer renderer;
  ui.SetRenderer(&renderer);
  ui.Draw();
  ui.SetRenderer(nullptr);
  std::string error;
  ASSERT_TRUE(renderer.WriteScreenshot(ScreenshotPath(name), &error)) << error;
}

// The parameter is the language code. It is at once the key into the sample texts, the stored
// language setting and part of the picture's file name.
class Screens : public testing::TestWithParam<std::string> {};

TEST_P(Screens, QuizScreenShowsTheSampleQuestion) {
  const std::string language = GetParam();
  const ps::json::Json sample = ReadSample("velkarion_questions.json").at(0);
  const ps::json::Json& texts = sample.at(language);
  std::vector<Answer> answers;
  // The file marks the right answer by its zero-based position, so a "correct" of 2 makes the
  // third answer the right one.
  for (std::size_t i = 0; i < texts.at("answers").size(); ++i) {
    answers.push_back(MakeAnswer(texts.at("answers").at(i).get<std::string>(),
                                 static_cast<int>(i) == sample.at("correct").get<int>()));
  }
  Question q = MakeQuestion(101, 1, "Category 1", texts.at("text").get<std::string>(), answers);
  RoundEnv env({q}, 6);
  env.device.settings().SetString("SelectedLanguagePrefs", language);
  const auto pictures = BuildDefaultCategoryPictures(120);
  // The loader's list and the round's list each have their own sprite field, so every picture is
  // put into both. This comes before the progress images are set below, which is the step that
  // needs the pictures.
  for (std::size_t i = 0; i < 6; ++i) {
    env.loader->categoryTexturesList[i].categorySprite.value = pictures[i];
    env.mngr->categoryList[i].textureDetails.categorySprite.value = pictures[i];
  }
  env.mngr->SetProgressCatgryImages();
  env.mngr->UpdateProgressCatgryCount(0, 3);

  auto* ctrlObject = env.device.CreateObject("ArabicTranslatorCtrl");
  auto* ctrl = ctrlObject->AddComponent<ArabicTranslatorCtrl>();
  // The root is found by climbing from the question image, so the test does not depend on how deep
  // that image sits in the screen.
  ctrl->UIRoots.emplace_back(RootOf(&env.mngr->questionImage->gameObject()));

  env.Ask(1);
  // The question has to be fully typed before the controller goes over the texts, otherwise it
  // would meet a partly written one.
  ASSERT_TRUE(env.RunUntilTyped());
  // As the download pipeline does once the interface texts are in.
  {
    // SetupAllTexts is called straight from the test and not from the running device, so the
    // device is made current for just this block.
    ps::Device::CurrentScope scope(env.device);
    ctrl->SetupAllTexts();
  }
  env.Run(2.5);
  Capture(*env.ui, "rtl_quiz_" + language + ".png");

  ps::ui::Text* answer = env.AnswerTextOf(0);
  // The Arabic copy is looked up under the answer itself, by the answer's name plus a fixed
  // suffix.
  auto* clone = answer->gameObject().Find(answer->gameObject().name() + "_ArabicTranslator");
  // In Arabic the original text object stays in place with alpha 0 and keeps its unshaped string,
  // while the copy shows the shaped form. That is why the expected value can be computed from the
  // original. In English no copy may exist at all.
  if (language == "ar") {
    ASSERT_NE(clone, nullptr);
    EXPECT_TRUE(clone->activeInHierarchy());
    EXPECT_EQ(answer->color.a, 0.0f);
    EXPECT_EQ(clone->GetComponent<ps::ui::Text>()->text, ShapeArabic(answer->text, false, false));
  } else {
    EXPECT_EQ(clone, nullptr);
  }
}

// A screen of interface texts in the way a form screen lays them out.
TEST_P(Screens, InterfaceTextsScreenShowsTheSampleTexts) {
  const std::string language = GetParam();
  const ps::json::Json texts = ReadSample("velkarion_interface_texts.json");
  // Interface texts are keyed by id and then by language, whereas a sample question is keyed by
  // language first.
  const auto text = [&](const char* id) { return texts.at(id).at(language).get<std::string>(); };

  ps::test::World world;
  ps::Device& device = world.device();
  // The UI system below is given a pointer to this cache, so the cache is declared first and
  // thereby destroyed last.
  ps::TtfFontCache fonts(device.log());
  fonts.RegisterSystemFonts();
  ps::ui::UiSystem ui(device, {&fonts, nullptr, nullptr});
  ui.screen().SetSize(1080, 1920);
  ui.clearColor = {24, 38, 64, 255};
  device.settings().SetString("SelectedLanguagePrefs", language);

  ps::GameObject* canvas = ps::ui::CreateUiObject(device, "TextsCanvas");
  canvas->AddComponent<ps::ui::Canvas>();
  // Anchors and pivot sit at the top centre, and y counts downwards from there: y = 120 is stored
  // as -120 and puts the box's top edge 120 units below the top of its parent.
  const auto box = [&](const std::string& name, ps::GameObject* parent, float y, float h) {
    ps::GameObject* o = ps::ui::CreateUiObject(device, name, parent);
    auto* rt = o->GetComponent<ps::ui::RectTransform>();
    rt->anchorMin = {0.5f, 1.0f};
    rt->anchorMax = {0.5f, 1.0f};
    rt->pivot = {0.5f, 1.0f};
    rt->anchoredPosition = {0, -y};
    rt->sizeDelta = {900, h};
    return o;
  };
  const auto label = [&](const std::string& name, ps::GameObject* parent, float y, float h,
                         const std::string& value, int size, ps::TextAnchor anchor) {
    auto* t = box(name, parent, y, h)->AddComponent<ps::ui::Text>();
    t->text = value;
    t->fontSize = size;
    t->alignment = anchor;
    t->color = ps::ui::Color::White();
    // A label inside a field ignores y and h and stretches over its parent instead. The size delta
    // of -30 with a centred pivot leaves 15 units free on each side, so a 900 wide field gives 870
    // for text.
    if (parent != canvas) {
      auto* rt = t->GetComponent<ps::ui::RectTransform>();
      rt->anchorMin = {0, 0};
      rt->anchorMax = {1, 1};
      rt->sizeDelta = {-30, 0};
      rt->anchoredPosition = {0, 0};
      rt->pivot = {0.5f, 0.5f};
    }
    return t;
  };
  label("Title", canvas, 120, 110, text("gameName"), 72, ps::TextAnchor::MiddleCenter);
  label("Turn", canvas, 280, 60, text("yourTurnText"), 40, ps::TextAnchor::MiddleCenter);

  ps::GameObject* fieldObject = box("NameField", canvas, 400, 100);
  fieldObject->AddComponent<ps::ui::Image>()->color = {1, 1, 1, 0.15f};
  auto* field = fieldObject->AddComponent<ps::ui::InputField>();
  auto* typed = label("Text", fieldObject, 0, 0, "", 40, ps::TextAnchor::MiddleLeft);
  auto* placeholder = label("Placeholder", fieldObject, 0, 0, text("opponentTurnText"), 40,
                            ps::TextAnchor::MiddleLeft);
  placeholder->color = {1, 1, 1, 0.5f};
  field->textComponent = ps::Ref<ps::ui::Text>(typed);
  field->placeholder = ps::Ref<ps::ui::Graphic>(placeholder);

  // The six lines start at 560, 630 and so on up to 910. The loop leaves y at 980, which puts the
  // paragraph at 1010.
  float y = 560;
  for (const char* id : {"waitingForServerResponse", "downloadingUpdatesText", "downldUITxt",
                         "downldQuestionsTxt", "downldFinishedTxt", "updateFailedTxt"}) {
    label(id, canvas, y, 60, text(id), 36, ps::TextAnchor::MiddleLeft);
    y += 70;
  }
  label("Paragraph", canvas, y + 30, 400,
        text("downloadCompletePopupTxt") + "\n" + text("setDefaultDataPopupTxt") + "\n" +
            text("readPrivacyTxt"),
        38, ps::TextAnchor::UpperLeft);

  auto* ctrl = device.CreateObject("ArabicTranslatorCtrl")->AddComponent<ArabicTranslatorCtrl>();
  ctrl->UIRoots.emplace_back(canvas);
  world.RunFor(8.0, 0.05);  // the controller applies the stored language 5 s after start
  Capture(ui, "rtl_texts_" + language + ".png");

  auto* paragraph = canvas->Find("Paragraph");
  auto* copy = paragraph->Find("Paragraph_ArabicTranslator");
  // Both ways of fixing a text are covered here: the paragraph gets a separate copy, while the
  // field's placeholder has its own string replaced. English must leave both untouched.
  if (language == "ar") {
    ASSERT_NE(copy, nullptr);
    // The paragraph joins three texts with two line breaks, so a count of four or more proves that
    // at least one of them was wrapped.
    const auto* shown = copy->GetComponent<ps::ui::Text>();
    // Every fixed line of the three paragraphs fits the text's width.
    EXPECT_GE(shown->lineCount(), 4);
    for (const ps::TextLine& line : shown->lines()) EXPECT_LE(line.width, 900.0f);
    EXPECT_NE(placeholder->text, text("opponentTurnText"));  // fixed in place
  } else {
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(placeholder->text, text("opponentTurnText"));
  }
}

// Each test above runs once per language. The lambda only makes the test names readable, with
// English for every value other than "ar".
INSTANTIATE_TEST_SUITE_P(Languages, Screens, testing::Values("en", "ar"),
                         [](const testing::TestParamInfo<std::string>& p) {
                           return p.param == "ar" ? std::string("Arabic") : std::string("English");
                         });

}  // namespace
}  // namespace pawnstride::test
