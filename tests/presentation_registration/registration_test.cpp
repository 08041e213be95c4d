// Headless pictures of the registration form in English and in Arabic, with
// a name and a division typed in the language: in Arabic every text of the
// form gets its translator, and the typed entries show shaped and aligned
// to the right. The PNGs land in <build>/screenshots/.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/render/software_renderer.h"
#include "presentation/rtl/arabic_shaper.h"
#include "presentation/rtl/arabic_translator_ctrl.h"
#include "tests/session/session_world.h"
#include "tests/support/screenshot_path.h"

namespace pawnstride::test {
namespace {

using ps::test::ScreenshotPath;

// Runs the same scenario for each language in the list at the end. A session with one device is
// connected, the language is stored, and the translator is set up over the whole tree that holds
// the form. Then the entries are typed, a frame is drawn to a picture, and the typed name is
// compared with its display copy. The set-up must come before the typing, and time must pass after
// each for the delayed steps to finish.
class RegistrationScreen : public testing::TestWithParam<std::string> {};

TEST_P(RegistrationScreen, ShowsTheFormWithItsTypedEntries) {
  const std::string language = GetParam();
  const bool arabic = language == "ar";
  SessionWorld w(1, Wire::Loopback, 9);
  ASSERT_TRUE(w.ConnectAll());
  SessionDevice& d = w.at(0);
  ps::Device& device = *d.device;
  // Stored before the controller is created, so its set-up already finds the chosen language.
  device.settings().SetString("SelectedLanguagePrefs", language);
  LobbyManager& lobby = *d.lobby;

  // Climbing to the topmost parent gives the controller every text of the form's tree, not just
  // those near the name field.
  ps::GameObject* root = &lobby.playerNameInput->gameObject();
  while (root->parent()) root = root->parent();
  auto* ctrl = device.CreateObject("ArabicTranslatorCtrl")->AddComponent<ArabicTranslatorCtrl>();
  ctrl->UIRoots.emplace_back(root);
  {
    // The set-up is called directly, so the device has to be made current for it.
    ps::Device::CurrentScope scope(device);
    ctrl->SetupAllTexts();
  }
  w.RunFor(2.5);
  const std::string name = arabic ? "علي حسن" : "Ali Hassan";
  lobby.playerNameInput->SetText(name);
  lobby.emailInput->SetText("ali@example.org");
  lobby.divisionInput->SetText(arabic ? "الشمال" : "North");
  w.RunFor(0.5);

  ps::SoftwareRenderer renderer;
  d.ui->SetRenderer(&renderer);
  d.ui->clearColor = ps::Rgba8{20, 24, 40, 255};
  d.ui->Draw();
  // The renderer is a local that ends before the session does, so the interface must let go of it
  // first.
  d.ui->SetRenderer(nullptr);
  std::string error;
  ASSERT_TRUE(
      renderer.WriteScreenshot(ScreenshotPath("rtl_registration_" + language + ".png"), &error))
      << error;

  ps::ui::Text* typed = lobby.playerNameInput->textComponent.get();
  ASSERT_NE(typed, nullptr);
  // The display copy is a child named after its source text; a null result means that no
  // translator was attached.
  auto* copy = typed->gameObject().Find(typed->gameObject().name() + "_ArabicTranslator");
  if (arabic) {
    ASSERT_NE(copy, nullptr);
    const auto* shown = copy->GetComponent<ps::ui::Text>();
    EXPECT_EQ(shown->text, ShapeArabic(name, false, false));
    EXPECT_EQ(shown->alignment, ps::TextAnchor::MiddleRight);
    // The source is made transparent so that it does not show through under its shaped copy.
    EXPECT_EQ(typed->color.a, 0.0f);
  } else {
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(typed->text, name);
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, RegistrationScreen, testing::Values("en", "ar"),
                         [](const testing::TestParamInfo<std::string>& p) {
                           return p.param == "ar" ? std::string("Arabic") : std::string("English");
                         });

}  // namespace
}  // namespace pawnstride::test
