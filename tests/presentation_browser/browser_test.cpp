// The browser adaptation driven through the page-call bridge.
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/input_field.h"
#include "platform/ui/layout.h"
#include "presentation/browser/browser_keyboard.h"
#include "presentation/browser/browser_quiz_layout.h"
#include "presentation/browser/page_bridge.h"
#include "tests/ui/ui_world.h"

namespace pawnstride::test {
namespace {

// Drives the browser adaptation on a simulated device: calls mostly enter through the page bridge
// or a component's own handlers, and the checks read component state, the scene tree, the captured
// log and the pixel ratios sent to the page. The base fixture holds one portrait world with a
// canvas, and the derived fixtures build the scene their component needs on top of it. They wire
// that component while its object is inactive and switch the object on last. Simulated time moves
// in small fixed steps, so delays and hold times can be checked near their limits.
class Browser : public testing::Test {
 protected:
  // The world is already built when this body runs, and derived constructors run after it, so they
  // can parent their objects to the canvas.
  Browser() { canvas = w.MakeCanvas("Canvas"); }
  // The bridge is looked up by device, so a test that builds another world has to ask for that
  // world's own bridge.
  PageBridge& bridge() { return PageBridge::Of(w.device()); }
  ps::CaptureSink& log() { return w.world.logOf(); }
  // Steps of 10 ms are fine enough to tell a hold of 0.49 s (49 steps) from one of 0.5 s (50
  // steps).
  void Run(double seconds) { w.world.RunFor(seconds, 0.01); }

  ps::test::UiWorld w{1080, 1920};
  ps::GameObject* canvas = nullptr;
};

// One flag call: the argument from the page, the flag both components hold before it, and the flag
// expected after it.
struct FlagCase {
  const char* text;
  bool before;
  bool after;
};

// Both components must read the argument alike: "true" in exactly this spelling sets the flag,
// other non-empty texts clear it, and an empty text leaves it alone.
TEST_F(Browser, MobileFlagsAreExactlyTrueAndAnEmptyTextKeepsThem) {
  auto* input = w.device().CreateObject("WebGLInput")->AddComponent<WebGLInputCtrl>();
  auto* keyboard = w.device().CreateObject("Keyboard")->AddComponent<KeyboardScript>();
  // Where the outcome is a change, the row starts from the opposite value, so "True" begins at
  // true and must end at false. The empty text also begins at true, because a start at false could
  // not tell keeping from clearing.
  for (const FlagCase& c : {FlagCase{"true", false, true}, FlagCase{"True", true, false},
                            FlagCase{"TRUE", false, false}, FlagCase{"1", false, false},
                            FlagCase{"true ", false, false}, FlagCase{"", true, true},
                            FlagCase{"false", true, false}}) {
    SCOPED_TRACE(c.text);
    // The same two components serve every row, so the flag left by the previous row has to be
    // overwritten first.
    input->isMobileDevice = keyboard->isMobileDevice = c.before;
    // The result says that a receiver took the call, not that the argument made sense: "1" returns
    // true as well.
    EXPECT_TRUE(bridge().Call("WebGLInputCtrl.SetIsMobileDevice", c.text));
    EXPECT_TRUE(bridge().Call("KeyboardScript.IsMobileDevice", c.text));
    EXPECT_EQ(input->Is_MobileDevice(), c.after);
    EXPECT_EQ(keyboard->IsItMobileDevice(), c.after);
  }
  EXPECT_TRUE(log().Contains("SetIsMobileDevice: False"));
}

TEST_F(Browser, TheBridgeTakesOnlyTheAllowedCallsWithShortArguments) {
  w.device().CreateObject("WebGLInput")->AddComponent<WebGLInputCtrl>();
  // The receiver exists and has a method of this name, so the refusal comes from the list of
  // allowed calls and not from a missing object.
  EXPECT_FALSE(bridge().Call("WebGLInputCtrl.FocusInput", "true"));
  EXPECT_FALSE(bridge().Call("Application.Quit", ""));
  // The call itself is allowed, as the flag test shows, so here the length of 300 characters is
  // what gets it refused.
  EXPECT_FALSE(bridge().Call("WebGLInputCtrl.SetIsMobileDevice", std::string(300, 'x')));
  // Counted before the undelivered call below, which also returns false but for want of a
  // receiver.
  EXPECT_EQ(log().Count("Page call refused"), 3);
  // Allowed, but nothing on this device receives it.
  EXPECT_FALSE(bridge().Call("DeviceOrientation.IsWebGLOrientationLandscape", "Landscape"));
  auto* orientation = w.device().CreateObject("Orientation")->AddComponent<DeviceOrientation>();
  // The same call as before now returns true, since adding the component was enough to give it a
  // receiver.
  EXPECT_TRUE(bridge().Call("DeviceOrientation.IsWebGLOrientationLandscape", "Landscape"));
  // The receiver ran and logged an error on this device, yet the call still counts as delivered.
  EXPECT_TRUE(
      log().Contains(ps::LogLevel::Error, "This setting does not support non-WebGL Platform"));
  // A receiver ends with its component.
  w.device().Destroy(orientation);
  // One step lets the destruction finish before the bridge is asked again.
  w.Step();
  EXPECT_FALSE(bridge().Call("DeviceOrientation.IsWebGLOrientationLandscape", "Landscape"));
}

// A form whose scaled name field sits between two siblings, with a controller that has its close
// button prefab. A wrong order, size or scale after focusing therefore shows up in the checks.
class CloseLayer : public Browser {
 protected:
  CloseLayer() {
    // The prefab is only 10 x 10, so a button of canvas size must have been fitted by the
    // controller.
    auto* prefab = w.Box("CloseKeyboardBtn", nullptr, 0, 0, 10, 10);
    prefab->AddComponent<ps::ui::Image>();
    prefab->AddComponent<CloseKeyboardButton>();
    // The prefab stays inactive, so the copy taken from it has to be switched on when a field gets
    // the focus.
    prefab->SetActive(false);
    auto* holder = ps::ui::CreateUiObject(w.device(), "WebGLInput", canvas);
    // Inactive until the prefab is assigned, so that nothing the controller does on activation
    // runs without it.
    holder->SetActive(false);
    ctrl = holder->AddComponent<WebGLInputCtrl>();
    ctrl->closeKeyboardBtnPrefab = ps::Ref<ps::GameObject>(prefab);
    holder->SetActive(true);

    form = w.Box("Form", canvas, 100, 300, 800, 600);
    w.Box("Title", form, 0, 500, 800, 100);
    // Created between Title and Footer, so the field is not the last child until focusing moves it
    // there.
    fieldObject = w.Box("NameField", form, 40, 200, 500, 80);
    // A scale other than 1 separates copying the field's size from copying its scale.
    fieldObject->GetComponent<ps::ui::RectTransform>()->localScale = {1.5f, 1.5f, 1};
    field = fieldObject->AddComponent<ps::ui::InputField>();
    w.Box("Footer", form, 0, 0, 800, 100);
    // Counts how often the controller reports a close, which lets the tap test tell one event from
    // none or two.
    ctrl->OnCloseKeyboard.AddListener([this] { ++blurs; });
  }

  WebGLInputCtrl* ctrl = nullptr;
  ps::GameObject* form = nullptr;
  ps::GameObject* fieldObject = nullptr;
  ps::ui::InputField* field = nullptr;
  int blurs = 0;
};

TEST_F(CloseLayer, FocusPutsButtonBackdropAndFieldLastAndFitsThem) {
  ctrl->FocusInput(field);
  ps::GameObject* button = ctrl->closeKeyboardBtnGO.get();
  ps::GameObject* backdrop = ctrl->fuseImgForUnfocusBgBtn_GO.get();
  ASSERT_TRUE(button && backdrop);
  // Indexing from the end keeps the check on relative order: field last, backdrop before it,
  // button before that.
  const std::size_t n = form->childCount();
  EXPECT_EQ(form->GetChild(n - 1), fieldObject);
  EXPECT_EQ(form->GetChild(n - 2), backdrop);
  EXPECT_EQ(form->GetChild(n - 3), button);
  EXPECT_TRUE(button->activeSelf());
  EXPECT_TRUE(backdrop->activeSelf());
  // The tolerance is a thousandth of the value, so a fully transparent backdrop with alpha 0 would
  // fail here.
  EXPECT_NEAR(backdrop->GetComponent<ps::ui::Image>()->color.a, 0.001f, 1e-6f);

  const auto* canvasRect = canvas->GetComponent<ps::ui::RectTransform>();
  const auto* buttonRect = button->GetComponent<ps::ui::RectTransform>();
  // The button is a child of the form, which is offset by 100 and 300, but has to cover the
  // canvas. Its size and its world corner are therefore both compared with the canvas.
  EXPECT_EQ(buttonRect->localScale, ps::ui::Vec3::One());
  EXPECT_EQ(buttonRect->size().x, canvasRect->size().x);
  EXPECT_EQ(buttonRect->size().y, canvasRect->size().y);
  EXPECT_EQ(buttonRect->worldRect().x, canvasRect->worldRect().x);
  EXPECT_EQ(buttonRect->worldRect().y, canvasRect->worldRect().y);

  const auto* fieldRect = fieldObject->GetComponent<ps::ui::RectTransform>();
  const auto* backdropRect = backdrop->GetComponent<ps::ui::RectTransform>();
  EXPECT_EQ(backdropRect->localScale, fieldRect->localScale);
  // The size is the unscaled 500. Together with the copied scale of 1.5 the backdrop spans 750
  // units of the form, as the field does.
  EXPECT_EQ(backdropRect->size().x, 500.0f);
  EXPECT_EQ(backdropRect->worldRect().x, fieldRect->worldRect().x);
  EXPECT_EQ(backdropRect->worldRect().y, fieldRect->worldRect().y);
  EXPECT_TRUE(log().Contains("FocusInput: NameField"));
}

TEST_F(CloseLayer, OnlyAShortTapOnTheLayerClosesTheKeyboard) {
  struct Case {
    double held;
    bool closes;
  };
  // The limit itself is already too long: 0.49 s closes and 0.5 s does not. The last row shows
  // that a tap closes the layer again after a hold that was too long.
  for (const Case& c : {Case{0.49, true}, Case{0.5, false}, Case{0.2, true}}) {
    SCOPED_TRACE(c.held);
    blurs = 0;
    // Focusing again brings the layer back after the row that closed it.
    ctrl->FocusInput(field);
    // The pause separates focus from press. Measured from the focus, the first row would last 0.1
    // + 0.49 = 0.59 s and would not close, so the hold has to count from the press.
    Run(0.1);
    auto* button = ctrl->closeKeyboardBtnGO->GetComponent<CloseKeyboardButton>();
    // The handlers are called straight from the test, so the device is made current for them by
    // hand.
    ps::Device::CurrentScope scope(w.device());
    button->OnPointerDown({});
    Run(c.held);
    button->OnPointerUp({});
    EXPECT_EQ(blurs, c.closes ? 1 : 0);
    // The layer stays up exactly when no close was reported.
    EXPECT_EQ(ctrl->closeKeyboardBtnGO->activeSelf(), !c.closes);
    // A second release without a press does nothing.
    button->OnPointerUp({});
    EXPECT_EQ(blurs, c.closes ? 1 : 0);
  }
}

// Walks one keyboard through its states: no field, a clicked field on a device that is not mobile,
// then the same field after the page has reported a mobile device.
TEST_F(Browser, OnScreenKeyboardTypesIntoTheClickedFieldAndShowsOnMobileOnly) {
  auto* keyboardObject = w.device().CreateObject("Keyboard");
  auto* keyboard = keyboardObject->AddComponent<KeyboardScript>();
  auto* keyboardCanvas = w.Box("KeyboardCanvas", canvas, 0, 0, 1080, 600);
  // Hidden from the start, so that a visible canvas later can be put down to the keyboard script.
  keyboardCanvas->SetActive(false);
  auto* small = w.Box("Small", keyboardCanvas, 0, 0, 10, 10);
  auto* symbols = w.Box("Symbols", keyboardCanvas, 0, 0, 10, 10);
  keyboard->keyboardCanvas = ps::Ref<ps::GameObject>(keyboardCanvas);
  keyboard->EngLayoutSml = ps::Ref<ps::GameObject>(small);
  keyboard->SymbLayout = ps::Ref<ps::GameObject>(symbols);
  auto* fieldObject = w.Box("Field", canvas, 0, 800, 400, 80);
  auto* field = fieldObject->AddComponent<ps::ui::InputField>();
  auto* detect = fieldObject->AddComponent<DetectInputFocus>();
  // Lets the components start up; the flag has not been set yet, which the script reports as an
  // error.
  Run(0.05);
  EXPECT_TRUE(log().Contains(ps::LogLevel::Error, "DeviceType - not mobile"));

  keyboard->alphabetFunction("x");  // no field yet
  keyboard->BackSpace();
  {
    ps::Device::CurrentScope scope(w.device());
    detect->OnPointerClick({});
  }
  EXPECT_FALSE(keyboardCanvas->activeSelf());  // not a mobile device
  keyboard->BackSpace();
  // The "x" typed before the click was not kept for the field, and a backspace on an empty text
  // changes nothing.
  EXPECT_EQ(field->text(), "");
  keyboard->alphabetFunction("a");
  // This letter takes two bytes in UTF-8, so the text grows from one byte to three. The backspace
  // must remove both bytes to leave "a".
  keyboard->alphabetFunction("ب");
  keyboard->BackSpace();
  EXPECT_EQ(field->text(), "a");
  // Asking for a layout does not open the keyboard while the mobile flag is off.
  keyboard->ShowLayout(symbols);
  EXPECT_FALSE(keyboardCanvas->activeSelf());

  ASSERT_TRUE(bridge().Call("KeyboardScript.IsMobileDevice", "true"));
  keyboard->ShowLayout(symbols);
  EXPECT_TRUE(keyboardCanvas->activeSelf());
  // Showing one layout hides the other, so the two cannot overlap.
  EXPECT_FALSE(small->activeSelf());
  EXPECT_TRUE(symbols->activeSelf());
  keyboard->CloseInputKeyboard();
  EXPECT_FALSE(keyboardCanvas->activeSelf());
  // A direct focus opens the keyboard again after it was closed, without another click on the
  // field.
  keyboard->FocusInput(field);
  EXPECT_TRUE(keyboardCanvas->activeSelf());
}

// A progress grid of two cells, an answers grid, a picture and a text box.
class QuizLayout : public Browser {
 protected:
  // Builds the grids with sizes that differ from the landscape record, so that each applied value
  // can be seen.
  QuizLayout() {
    auto* holder = w.Box("QuizCanvas", canvas, 0, 0, 1080, 1920);
    progress =
        w.Box("ProgressGrid", holder, 0, 1700, 1080, 200)->AddComponent<ps::ui::GridLayoutGroup>();
    for (int i = 0; i < 2; ++i) {
      auto* cell = w.Box("Slot" + std::to_string(i), &progress->gameObject(), 0, 0, 100, 100);
      // The relayout looks up cell children by name, so these names are part of what is tested.
      w.Box("characterImg", cell, 0, 0, 80, 80);
      auto* counter = w.Box("questCounterTxt", cell, 0, 0, 40, 40);
      counter->AddComponent<ps::ui::Text>()->fontSize = 20;
      // The translator's display copy hangs below the counter and starts at the same font size of
      // 20, so a test can see which of the two was changed.
      w.Box("questCounterTxt_ArabicTranslator", counter, 0, 0, 40, 40)
          ->AddComponent<ps::ui::Text>()
          ->fontSize = 20;
    }
    answers = w.Box("AnswerButtonHolder", holder, 0, 0, 1080, 800)
                  ->AddComponent<ps::ui::GridLayoutGroup>();
    picture =
        w.Box("QuestionMedia", holder, 0, 1000, 600, 400)->GetComponent<ps::ui::RectTransform>();
    question =
        w.Box("QuestionText", holder, 0, 900, 900, 100)->GetComponent<ps::ui::RectTransform>();

    auto* o = w.device().CreateObject("CheckWebGLQuizUI");
    // Kept inactive until the references and the settings are in place.
    o->SetActive(false);
    quiz = o->AddComponent<CheckWebGLQuizUI>();
    quiz->characterProgressGridHolder = ps::Ref<ps::ui::GridLayoutGroup>(progress);
    quiz->answersGridHolder = ps::Ref<ps::ui::GridLayoutGroup>(answers);
    quiz->questionImgBoxHolder = ps::Ref<ps::ui::RectTransform>(picture);
    quiz->questionTextBoxHolder = ps::Ref<ps::ui::RectTransform>(question);
    // The one record is for landscape; the portrait test relies on there being none for portrait.
    WebGLQuizScreenUIData landscape;
    landscape.orientationType = webGLScreenOrientationTypes::Landscape;
    landscape.questionTxtboxWidthHeight = {1400, 120};
    landscape.questionImageHolderScale = {0.7f, 0.7f, 1};
    landscape.answersGridDetails.cellSize = {600, 120};
    landscape.answersGridDetails.gridConstraintCount = 2;
    landscape.characterProgressGridDetails.charVisitCountTxtFontSize = 32;
    landscape.characterProgressGridDetails.characterImgLocalScale = {0.5f, 0.5f, 1};
    landscape.characterProgressGridDetails.charVisitTxtboxWidthHeight = {60, 50};
    landscape.characterProgressGridDetails.gridDetails.gridConstraintCount = 1;
    landscape.characterProgressGridDetails.gridDetails.padding.top = 7;
    quiz->quizScreenSetting = {landscape};
    o->SetActive(true);
  }
  // Returns the counter text of a cell, or its Arabic display copy. Nothing is checked for null,
  // so the slot must have been built with both children.
  ps::ui::Text* Counter(int slot, bool copy) {
    auto* counter = progress->gameObject().Find("Slot" + std::to_string(slot) + "/questCounterTxt");
    if (copy) counter = counter->Find("questCounterTxt_ArabicTranslator");
    return counter->GetComponent<ps::ui::Text>();
  }

  ps::ui::GridLayoutGroup* progress = nullptr;
  ps::ui::GridLayoutGroup* answers = nullptr;
  ps::ui::RectTransform* picture = nullptr;
  ps::ui::RectTransform* question = nullptr;
  CheckWebGLQuizUI* quiz = nullptr;
};

TEST_F(QuizLayout, LandscapeAppliesOnceAndInArabicAlsoToTheCounterCopies) {
  // Has to be stored before the relayout, which decides by the language whether the display copies
  // change too.
  w.device().settings().SetString("SelectedLanguagePrefs", "ar");
  const char* kCall = "CheckWebGLQuizUI.AutoCheckDeviceOrientationForQuizView";
  // The orientation must match to the letter, with no blanks trimmed. The calls still return true
  // because they reach the component.
  for (const char* ignored : {"landscape", " Landscape", "Landscape ", "Square"}) {
    ASSERT_TRUE(bridge().Call(kCall, ignored));
  }
  EXPECT_EQ(quiz->currentWebGLQuizOrientation, webGLScreenOrientationTypes::None);

  ASSERT_TRUE(bridge().Call(kCall, "Landscape"));
  EXPECT_EQ(quiz->currentWebGLQuizOrientation, webGLScreenOrientationTypes::Landscape);
  EXPECT_EQ(answers->constraint, ps::ui::GridLayoutGroup::Constraint::FixedColumnCount);
  EXPECT_EQ(answers->constraintCount, 2);
  EXPECT_EQ(answers->childAlignment, ps::TextAnchor::UpperCenter);
  EXPECT_EQ(progress->constraint, ps::ui::GridLayoutGroup::Constraint::FixedRowCount);
  EXPECT_EQ(progress->childAlignment, ps::TextAnchor::MiddleCenter);
  EXPECT_EQ(progress->padding.top, 7);
  EXPECT_EQ(picture->localScale.x, 0.7f);
  EXPECT_EQ(question->size().x, 1400.0f);
  for (int slot = 0; slot < 2; ++slot) {
    // Both texts go from 20 to 32, and the copy's box from 40 to 60 units wide.
    EXPECT_EQ(Counter(slot, false)->fontSize, 32);
    EXPECT_EQ(Counter(slot, true)->fontSize, 32);
    EXPECT_EQ(Counter(slot, true)->GetComponent<ps::ui::RectTransform>()->size().x, 60.0f);
  }
  EXPECT_EQ(log().Count("New Orientation Set for : Landscape"), 1);

  // Again: only the log line.
  picture->localScale = {1, 1, 1};
  ASSERT_TRUE(bridge().Call(kCall, "Landscape"));
  // The scale put back by hand survives, which proves that the record was not applied a second
  // time.
  EXPECT_EQ(picture->localScale.x, 1.0f);
  // The first line is logged for both accepted Landscape calls, the second only when the
  // orientation really changes, hence two against one.
  EXPECT_EQ(log().Count("Changing to Landscape View for non-mobile devices from : Portrait"), 2);
  EXPECT_EQ(log().Count("New Orientation Set for"), 1);
}

TEST_F(QuizLayout, PortraitWithoutARecordIsKeptButLeavesTheGridsAsTheyWere) {
  ASSERT_TRUE(bridge().Call("CheckWebGLQuizUI.AutoCheckDeviceOrientationForQuizView", "Portrait"));
  // The new orientation is stored even though no record was found for it, which is why the second
  // Portrait call counts as no change.
  EXPECT_EQ(quiz->currentWebGLQuizOrientation, webGLScreenOrientationTypes::Portrait);
  // Flexible is what the grid had before the call.
  EXPECT_EQ(progress->constraint, ps::ui::GridLayoutGroup::Constraint::Flexible);
  EXPECT_TRUE(
      log().Contains(ps::LogLevel::Error, "Exception at the orientation setting for WebGL!!! -> "));
  EXPECT_EQ(log().Count("Changing to Portrait View"), 1);
  // The second Portrait neither logs nor changes anything.
  ASSERT_TRUE(bridge().Call("CheckWebGLQuizUI.AutoCheckDeviceOrientationForQuizView", "Portrait"));
  EXPECT_EQ(log().Count("Changing to Portrait View"), 1);
  EXPECT_EQ(log().Count("Exception at the orientation setting"), 1);
  // Outside Arabic the counter copies keep their size.
  ASSERT_TRUE(bridge().Call("CheckWebGLQuizUI.AutoCheckDeviceOrientationForQuizView", "Landscape"));
  // The failed portrait change does not block a later landscape one, which finds its record.
  EXPECT_EQ(Counter(0, false)->fontSize, 32);
  EXPECT_EQ(Counter(0, true)->fontSize, 20);
}

// The broken cell comes last in the grid, so the test can show how far the relayout gets before it
// stops.
TEST_F(QuizLayout, ACellWithoutItsCounterStopsTheRelayoutThere) {
  w.Box("Slot2", &progress->gameObject(), 0, 0, 100, 100);
  ASSERT_TRUE(bridge().Call("CheckWebGLQuizUI.AutoCheckDeviceOrientationForQuizView", "Landscape"));
  EXPECT_EQ(Counter(1, false)->fontSize, 32);  // cells before it are done
  EXPECT_EQ(picture->localScale.x, 1.0f);      // later steps are not
  // The cell lacks both children, and the message names the picture, so that is the one looked for
  // first.
  EXPECT_TRUE(log().Contains("the progress cell Slot2 lacks characterImg"));
}

// A screen size in pixels and the ratio the page should be given for it.
struct ScreenCase {
  int width, height;
  float scale;
};

TEST_F(Browser, PixelRatioIsHalvedOnScreensOf3000PixelsAQuarterSecondAfterStart) {
  // One side of 3000 is enough, in either direction. The 2999 x 2999 screen has about three times
  // the pixels of 3000 x 1000 and keeps ratio 1, so the side length decides and not the area.
  for (const ScreenCase& c :
       {ScreenCase{3000, 1000, 0.5f}, ScreenCase{1000, 3000, 0.5f}, ScreenCase{2999, 2999, 1.0f}}) {
    // The screen size is given when a world is built, so each row needs its own world instead of
    // the fixture's.
    ps::test::UiWorld world(c.width, c.height);
    auto* fix = world.device().CreateObject("ScreenFix")->AddComponent<WebGLScreenFix>();
    PageBridge& page = PageBridge::Of(world.device());
    // Four steps of 0.05 s end before the quarter second, and the two steps further down carry the
    // clock past it to 0.3 s.
    world.world.RunFor(0.2, 0.05);
    EXPECT_TRUE(page.pixelRatioCalls().empty());
    world.world.RunFor(0.1, 0.05);
    // A ratio of 1 is sent to the page as well, so the call is expected in every row. The
    // assertion also guards the index below.
    ASSERT_EQ(page.pixelRatioCalls().size(), 1u);
    EXPECT_EQ(page.pixelRatioCalls()[0], c.scale);
    EXPECT_EQ(fix->screenScale, c.scale);
  }
}

}  // namespace
}  // namespace pawnstride::test
