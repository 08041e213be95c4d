// The translator controller on a manual clock: attaching, switching, the
// language applied last winning over pending steps, and the presets.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "platform/ui/dropdown.h"
#include "platform/ui/input_field.h"
#include "presentation/rtl/arabic_shaper.h"
#include "presentation/rtl/arabic_texts.h"
#include "presentation/rtl/arabic_translator_ctrl.h"
#include "presentation/rtl/line_fix.h"
#include "presentation/rtl/rect_transform_extensions.h"
#include "presentation/rtl/selection_events.h"
#include "tests/presentation_rtl/rtl_world.h"

namespace pawnstride::test {
namespace {

// Interface texts per language, as the content writes them.
const std::map<std::string, std::map<std::string, std::string>> kTexts = {
    {"en", {{"Title", "Your turn"}, {"Field", "Ali"}, {"Score", "Score"}}},
    {"ar", {{"Title", "دورك الآن"}, {"Field", "علي"}, {"Score", "النتيجة"}}},
};

// An interface with one text of each kind the controller treats differently: a plain title, an
// excepted text, an input field with its placeholder, and a text-mesh score. Its methods play the
// part of the content that stores the language and writes the texts.
class Screen {
 public:
  explicit Screen(const std::string& language) {
    // The language is stored before the controller exists, as it would be on a device that kept it
    // from an earlier run.
    w.Language(language);
    root = w.Box("UIRoot", nullptr, 0, 0, 1080, 1920);
    root->AddComponent<ps::ui::Canvas>();
    title = w.TextBox("Title", 800, 80, "", root);
    excepted = w.TextBox("Version", 800, 80, "v1.0", root);

    auto* fieldObject = w.Box("NameField", root, 10, 200, 600, 80);
    field = fieldObject->AddComponent<ps::ui::InputField>();
    fieldText = w.TextBox("Text", 600, 80, "", fieldObject);
    placeholder = w.TextBox("Placeholder", 600, 80, "Name", fieldObject);
    field->textComponent = ps::Ref<ps::ui::Text>(fieldText);
    field->placeholder = ps::Ref<ps::ui::Graphic>(placeholder);

    auto* scoreObject = w.Box("Score", root, 10, 400, 600, 80);
    score = scoreObject->AddComponent<ps::ui::TextMeshText>();

    auto* ctrlObject = w.device().CreateObject("ArabicTranslatorCtrl");
    ctrl = ctrlObject->AddComponent<ArabicTranslatorCtrl>();
    ctrl->UIRoots.emplace_back(root);
    // The exception names the object, not the text component on it.
    ctrl->exceptionTextsArr.emplace_back(&excepted->gameObject());
    // Written after the controller was added but before time runs, so its first delayed step
    // already finds the texts of the language.
    WriteTexts(language);
  }

  // What the content does on a language change: store, raise, rewrite.
  // "campaign": a campaign change, which neither changes the stored
  // language nor rewrites the texts here.
  void Switch(const std::string& language) {
    // Returns before the texts are rewritten, so the controller meets texts that may already hold
    // its own fixed output.
    if (language == "campaign") {
      ContentEvents::Of(w.device()).onCampaignChanged.Invoke("Other campaign");
      return;
    }
    // The order matters: listeners of the event find the new language stored but still see the old
    // texts, which are replaced just after.
    w.Language(language);
    ContentEvents::Of(w.device()).onLangChanged.Invoke(language);
    WriteTexts(language);
  }
  // The language must be one of the keys of the table, as a lookup of any other throws.
  void WriteTexts(const std::string& language) {
    const auto& texts = kTexts.at(language);
    title->text = texts.at("Title");
    fieldText->text = texts.at("Field");
    score->text = texts.at("Score");
  }
  // Null when no translator was attached, which the tests outside Arabic rely on.
  ps::ui::Text* CloneOf(ps::ui::Text* text) const {
    auto* o = text->gameObject().Find(text->gameObject().name() + "_ArabicTranslator");
    return o ? o->GetComponent<ps::ui::Text>() : nullptr;
  }
  int Count(const std::string& line) { return w.world.logOf().Count(line); }
  // The fix a fresh text-mesh text of the same place would show.
  std::string FreshMeshFix(const std::string& logical) {
    // Rebuilds the measuring text by hand, with equal anchors and no size. At zero width the line
    // fix puts one character on a line, so "ab cd" comes out as c, d, a, b on four lines.
    auto* probe = w.TextBox("Probe", 0, 0, "", &score->gameObject());
    probe->font = "DejaVuSans";
    probe->fontSize = 14;
    auto* rect = probe->GetComponent<ps::ui::RectTransform>();
    rect->anchorMin = rect->anchorMax = {0.5f, 0.5f};
    rect->sizeDelta = {0, 0};
    return FixTextInto(*probe, logical, {});
  }

  // The world is declared first because the plain pointers below point to objects living in it.
  RtlWorld w;
  ps::GameObject* root = nullptr;
  ps::ui::Text* title = nullptr;
  ps::ui::Text* excepted = nullptr;
  ps::ui::InputField* field = nullptr;
  ps::ui::Text* fieldText = nullptr;
  ps::ui::Text* placeholder = nullptr;
  ps::ui::TextMeshText* score = nullptr;
  ArabicTranslatorCtrl* ctrl = nullptr;
};

TEST(TranslatorCtrl, OutsideArabicOnlySwitchesOffAfterFiveSeconds) {
  Screen s("en");
  // The one controller of the device is the download pipeline's set-up.
  EXPECT_EQ(s.w.device().Instance<RightToLeftTexts>(), s.ctrl);
  // The reference turns false once its target is destroyed, which is how the test sees that the
  // second controller gave way to the first.
  ps::Ref<ArabicTranslatorCtrl> second(
      s.w.device().CreateObject("Second")->AddComponent<ArabicTranslatorCtrl>());
  s.w.Step();
  EXPECT_FALSE(second);
  EXPECT_EQ(s.w.device().Instance<ArabicTranslatorCtrl>(), s.ctrl);
  // Stops just short of five seconds, and the two seconds that follow pass the limit. The
  // switch-off must therefore be logged once in between.
  s.w.RunFor(4.9);
  EXPECT_EQ(s.Count("SetTranslatorsActive"), 0);
  s.w.RunFor(2.0);
  EXPECT_EQ(s.Count("SetTranslatorsActive: False"), 1);
  EXPECT_EQ(s.Count("SetTranslatorsActive: True"), 0);
  EXPECT_EQ(s.CloneOf(s.title), nullptr);
  EXPECT_TRUE(s.ctrl->textsArr.empty());
}

TEST(TranslatorCtrl, ArabicAttachesAtSixSecondsAndShowsTransparentSourcesAtSeven) {
  Screen s("ar");
  // Falls between the two delays: the translators are attached at six seconds but not switched on
  // until seven.
  s.w.RunFor(6.2);
  ps::ui::Text* clone = s.CloneOf(s.title);
  ASSERT_NE(clone, nullptr);
  // Until the switch-on the source is disabled outright; afterwards it is enabled again with alpha
  // 0.
  EXPECT_FALSE(s.title->enabled());
  EXPECT_EQ(clone->text, ShapeArabic("دورك الآن", false, false));
  EXPECT_EQ(s.Count("SetTranslatorsActive: True"), 0);

  // Brings the clock to 7.05 s, just past the switch-on.
  s.w.RunFor(0.85);
  EXPECT_EQ(s.Count("SetTranslatorsActive: True"), 1);
  EXPECT_TRUE(s.title->enabled());
  EXPECT_EQ(s.title->color.a, 0.0f);
  EXPECT_TRUE(clone->gameObject().activeInHierarchy());
  // The excepted text has no translator and stays opaque.
  EXPECT_EQ(s.CloneOf(s.excepted), nullptr);
  EXPECT_EQ(s.excepted->color.a, 1.0f);
  // The placeholder is fixed in place, the text-mesh text through its
  // measuring text.
  EXPECT_EQ(s.placeholder->text, "Name");
  // The Latin "Name" looks the same with or without the fix, so the component on it is the real
  // proof that it was handled.
  EXPECT_NE(s.placeholder->GetComponent<ArabicTextManualUpdate>(), nullptr);
  EXPECT_EQ(s.score->text, s.FreshMeshFix("النتيجة"));
}

TEST(TranslatorCtrl, SwitchingOffRestoresAlphaAndLeavesTheFieldHoldingTheCloneText) {
  Screen s("ar");
  s.w.RunFor(7.5);
  ps::ui::Text* clone = s.CloneOf(s.fieldText);
  ASSERT_NE(clone, nullptr);
  const std::string shown = clone->text;
  // Called directly, so the effects below are checked at once, without waiting for a delay.
  s.ctrl->SetTranslatorsActive(false);
  EXPECT_FALSE(clone->gameObject().activeSelf());
  EXPECT_EQ(s.title->color.a, 1.0f);
  // The field's text keeps the display order of the copy, so the next update is fed its own
  // output.
  EXPECT_EQ(s.fieldText->text, shown);
  EXPECT_EQ(s.field->textComponent.get(), s.fieldText);
  // Handed back its own display text, the translator fixes the logical text
  // again rather than reversing the reversed one.
  s.w.RunFor(0.2);
  // Fixing the display text as if it were logical would reverse it again. An unchanged copy shows
  // that the translator still works from the logical text.
  EXPECT_EQ(clone->text, shown);
}

TEST(TranslatorCtrl, ACopiedTextKeepsItsTranslatorToItsOwnDisplayCopy) {
  Screen s("ar");
  s.w.RunFor(7.5);
  ps::ui::Text* originalClone = s.CloneOf(s.title);
  ASSERT_NE(originalClone, nullptr);
  const std::string originalShown = originalClone->text;

  // The new text brings along a copy of the child that holds the display text, so there are two
  // translators whose references must not cross.
  ps::GameObject* copy = s.w.device().Instantiate(s.title->gameObject(), s.root);
  auto* copyText = copy->GetComponent<ps::ui::Text>();
  copyText->text = "نص منسوخ";
  s.w.RunFor(0.2);
  // Looked up by the original's name, because the child was copied with it whatever the new object
  // itself is called.
  auto* copyClone = copy->Find("Title_ArabicTranslator");
  ASSERT_NE(copyClone, nullptr);
  EXPECT_EQ(copyClone->GetComponent<ps::ui::Text>()->text, ShapeArabic("نص منسوخ", false, false));
  // The original keeps its own display child and its text, so the copy did not write into it.
  EXPECT_EQ(originalClone->gameObject().parent(), &s.title->gameObject());
  EXPECT_EQ(originalClone->text, originalShown);
}

TEST(TranslatorCtrl, ATextMeshTextVisitedTwiceKeepsOneMeasuringText) {
  Screen s("en");
  // The language is passed in, so the Arabic handling runs although English is stored.
  s.ctrl->AttachManualUpd(*s.score, false, "ar");
  s.ctrl->AttachManualUpd(*s.score, false, "ar");
  s.w.RunFor(0.1);
  int measuring = 0;
  // Children already marked as destroyed can still be in the list, so they are left out of the
  // count.
  for (const auto& child : s.score->gameObject().children())
    if (child->name() == "TranslatorTMP" && !child->destroyed()) ++measuring;
  EXPECT_EQ(measuring, 1);
}

// Quick switches: every text ends right for the language applied last.
struct SwitchCase {
  // The rows are placed around the controller's delays after start: five seconds for the
  // switch-off, six for attaching, seven for the switch-on.
  std::string name;
  std::string stored;                                  // at start
  std::vector<std::pair<double, std::string>> events;  // at seconds after start
  std::string last;
};
// Shown by its name in test listings.
void PrintTo(const SwitchCase& c, std::ostream* os) {
  *os << c.name;
}

class QuickSwitches : public testing::TestWithParam<SwitchCase> {};

TEST_P(QuickSwitches, EndWithEveryTextRightForTheLastLanguage) {
  const SwitchCase& c = GetParam();
  Screen s(c.stored);
  for (const auto& [at, language] : c.events) {
    // Event times count from the start, so the clock runs just the remaining difference. For three
    // events at 8.0 the difference is zero after the first, and they follow each other without
    // time passing.
    s.w.RunFor(at - s.w.world.time().time());
    s.Switch(language);
  }
  // The last event of any row is at 9.5 s, which leaves at least 2.5 s for pending steps to run
  // out.
  s.w.RunFor(12.0 - s.w.world.time().time());

  const auto& texts = kTexts.at(c.last);
  ps::ui::Text* clone = s.CloneOf(s.title);
  if (c.last == "ar") {
    ASSERT_NE(clone, nullptr);
    EXPECT_TRUE(clone->gameObject().activeInHierarchy());
    EXPECT_EQ(clone->text, ShapeArabic(texts.at("Title"), false, false));
    // The source must still hold the logical text, with the shaped form confined to the copy.
    EXPECT_EQ(s.title->text, texts.at("Title"));
    EXPECT_EQ(s.title->color.a, 0.0f);
    EXPECT_EQ(s.score->text, s.FreshMeshFix(texts.at("Score")));
  } else {
    // A copy need not exist, since the switch to English can come before the first attach. If
    // there is one, it must be hidden.
    if (clone) {
      EXPECT_FALSE(clone->gameObject().activeInHierarchy());
    }
    EXPECT_TRUE(s.title->enabled());
    EXPECT_EQ(s.title->color.a, 1.0f);
    EXPECT_EQ(s.title->text, texts.at("Title"));
    // The text-mesh text is fixed in place and has no copy to hide, so it must hold the plain text
    // again.
    EXPECT_EQ(s.score->text, texts.at("Score"));
  }
}

// An event at 5.5 s lands before the attach at six, one at 6.5 s between attach and switch-on, and
// those from 8.0 s on after both. Each range leaves different steps pending that a later language
// has to overrule.
INSTANTIATE_TEST_SUITE_P(
    OnTheManualClock, QuickSwitches,
    testing::Values(
        SwitchCase{"ArabicStoredAtStart", "ar", {}, "ar"},
        SwitchCase{"EnglishWhileTheFirstAttachWaits", "ar", {{5.5, "en"}}, "en"},
        SwitchCase{"EnglishBeforeTheDelayedSwitchOn", "ar", {{6.5, "en"}}, "en"},
        SwitchCase{"ArabicEnglishArabicWithinTheDelays", "ar", {{5.3, "en"}, {5.6, "ar"}}, "ar"},
        SwitchCase{"EnglishThenArabicBeforeStartUp", "en", {{2.0, "ar"}}, "ar"},
        SwitchCase{"ArabicEnglishArabicAfterAttaching",
                   "en",
                   {{6.0, "ar"}, {9.2, "en"}, {9.4, "ar"}},
                   "ar"},
        SwitchCase{"ThreeSwitchesInOneFrameEndInEnglish",
                   "ar",
                   {{8.0, "en"}, {8.0, "ar"}, {8.0, "en"}},
                   "en"},
        // The text-mesh text holds its last fix when the change comes.
        SwitchCase{"CampaignChangesInArabicKeepTheTranslatorsOn",
                   "ar",
                   {{8.0, "campaign"}, {8.5, "campaign"}},
                   "ar"},
        SwitchCase{"ArabicTwiceAfterEnglishNeverReversesTwice",
                   "ar",
                   {{8.0, "en"}, {8.5, "ar"}, {9.0, "en"}, {9.5, "ar"}},
                   "ar"}),
    [](const testing::TestParamInfo<SwitchCase>& p) { return p.param.name; });

// Anchors set from a preset must read back as the same preset, and anchors that match none read as
// the centre.
TEST(RectPresets, AnchorTypesPivotsAndTheCentreForUnknownAnchors) {
  RtlWorld w;
  auto* rect = w.Box("Box", w.canvas, 0, 0, 10, 10)->GetComponent<ps::ui::RectTransform>();
  // Walks the presets by number from 0 to 16, with the one skipped below handled on its own after
  // the loop.
  for (int i = 0; i <= 16; ++i) {
    const auto preset = static_cast<AnchorPresets>(i);
    if (preset == AnchorPresets::BottomStretch) continue;
    RectTransformExtensions::SetAnchor(*rect, preset, 3, 4);
    EXPECT_EQ(RectTransformExtensions::GetAnchorType(*rect), preset) << i;
    EXPECT_EQ(rect->anchoredPosition.x, 3.0f);
  }
  // These fractions belong to no preset. The upper 0.9 survives the call that follows, so the
  // anchors are read as MiddleCenter.
  rect->anchorMin = {0.2f, 0.3f};
  rect->anchorMax = {0.7f, 0.9f};
  RectTransformExtensions::SetAnchor(*rect, AnchorPresets::BottomStretch, 0, 0);
  EXPECT_EQ(rect->anchorMax.y, 0.9f);
  EXPECT_EQ(RectTransformExtensions::GetAnchorType(*rect), AnchorPresets::MiddleCenter);
  RectTransformExtensions::SetPivot(*rect, PivotPresets::BottomRight);
  EXPECT_EQ(rect->pivot.x, 1.0f);
  EXPECT_EQ(rect->pivot.y, 0.0f);
  // A value outside the presets changes nothing, so the pivot of the call before it remains.
  RectTransformExtensions::SetPivot(*rect, static_cast<PivotPresets>(42));
  EXPECT_EQ(rect->pivot.x, 1.0f);
}

TEST(TranslatorCtrl, AnAutoTranslatorFixesOnceForThreeChangesInAFrame) {
  RtlWorld w;
  w.Language("ar");
  auto* source = w.TextBox("Source", 600, 80, "واحد");
  auto* visible = w.TextBox("Source_ArabicTranslator", 600, 80, "", &source->gameObject());
  auto* auto_ = source->gameObject().AddComponent<ArabicAutoUpdateText>();
  // The display text is assigned after the component was added, and the component picks it up in
  // the frames that follow.
  auto_->visibleText = ps::Ref<ps::ui::Text>(visible);
  w.RunFor(0.1);
  // Taken after the first run, so the fix made at start-up is not counted with the change.
  const int before = auto_->fixCount();
  source->text = "اثنان";
  source->text = "ثلاثة";
  // No frame passes between the three writes, so just the last text is fixed. The run afterwards
  // covers two frames of 0.05 s, and the second must not add a fix for an unchanged text.
  source->text = "أربعة";
  w.RunFor(0.1);
  EXPECT_EQ(auto_->fixCount(), before + 1);
  EXPECT_EQ(visible->text, ShapeArabic("أربعة", false, false));
  // An empty source clears the display copy.
  source->text = "";
  w.RunFor(0.1);
  EXPECT_EQ(visible->text, "");
}

}  // namespace
}  // namespace pawnstride::test
