/*
 * Lays out the quiz screen for the orientation the web page reports, and separately sends the page
 * a pixel ratio shortly after start. A report enters through the receiver registered in Awake, is
 * dropped if it names the layout already in force, and otherwise goes through SetQuizWebGLUI to
 * Apply. Apply picks one record and writes it into whichever holders are set, so a scene may leave
 * some of them empty. A relayout that cannot finish hands its reason back as text, which ends in
 * the log.
 */
#include "presentation/browser/browser_quiz_layout.h"

#include "platform/scene/device.h"
#include "platform/scene/object.h"
#include "platform/ui/text.h"
#include "platform/ui/ui_system.h"
#include "presentation/browser/page_bridge.h"

namespace pawnstride {

namespace {

constexpr double kDesktopCheckDelay = 2.0;
constexpr double kPixelRatioDelay = 0.25;
constexpr int kLargeScreenPixels = 3000;

// Gives the device's own screen orientation, used here just for log texts; the choice of layout
// never depends on it.
std::string ScreenOrientationName(ps::Device& device) {
  const ps::ui::UiSystem* ui = ps::ui::UiSystem::Of(device);
  if (!ui) return "Unknown";
  switch (ui->screen().orientation) {
    case ps::ui::ScreenOrientation::Portrait:
      return "Portrait";
    case ps::ui::ScreenOrientation::PortraitUpsideDown:
      return "PortraitUpsideDown";
    case ps::ui::ScreenOrientation::LandscapeLeft:
      return "LandscapeLeft";
    case ps::ui::ScreenOrientation::LandscapeRight:
      return "LandscapeRight";
  }
  return "Unknown";
}

// The record supplies the count, while the caller decides what it counts: a gridConstraintCount of
// 2 means two rows in the progress grid but two columns in the answers grid.
void ApplyGrid(ps::ui::GridLayoutGroup& grid, const GridDetails& details, ps::TextAnchor alignment,
               ps::ui::GridLayoutGroup::Constraint constraint) {
  grid.padding.top = details.padding.top;
  grid.padding.left = details.padding.left;
  grid.padding.right = details.padding.right;
  grid.padding.bottom = details.padding.bottom;
  grid.cellSize = details.cellSize;
  grid.spacing = details.cellSpacing;
  grid.startCorner = details.startCorner;
  grid.startAxis = details.startAxis;
  grid.childAlignment = alignment;
  grid.constraint = constraint;
  grid.constraintCount = details.gridConstraintCount;
}

// Looks at direct children only and returns the first live match, or null; a destroyed child may
// still be in the list, hence the test.
ps::GameObject* ChildNamed(ps::GameObject& parent, const std::string& name) {
  for (const auto& child : parent.children())
    if (child->name() == name && !child->destroyed()) return child.get();
  return nullptr;
}

void SetSize(ps::ui::RectTransform& rt, ps::ui::Vec2 size) {
  // The flag picks the axis: true sets the width, false the height.
  rt.SetSizeWithCurrentAnchors(true, size.x);
  rt.SetSizeWithCurrentAnchors(false, size.y);
}

// Serves both the counter and its right-to-left copies. Either component may be absent, in which
// case that half is skipped without failing the relayout.
void SetCounter(ps::GameObject& counter, const CharacterProgressData& data) {
  if (auto* rt = counter.GetComponent<ps::ui::RectTransform>()) {
    SetSize(*rt, data.charVisitTxtboxWidthHeight);
  }
  if (auto* text = counter.GetComponent<ps::ui::Text>()) {
    text->fontSize = data.charVisitCountTxtFontSize;
  }
}

}  // namespace

std::string OrientationName(webGLScreenOrientationTypes orientation) {
  switch (orientation) {
    case webGLScreenOrientationTypes::None:
      return "None";
    case webGLScreenOrientationTypes::Portrait:
      return "Portrait";
    case webGLScreenOrientationTypes::Landscape:
      return "Landscape";
  }
  // Reached for a value outside the enumerators, which a cast from int can produce: 7 gives "7".
  return std::to_string(static_cast<int>(orientation));
}

CheckWebGLQuizUI::CheckWebGLQuizUI() {
  // Start invokes this method by name, so the text here and the one passed to Invoke must stay the
  // same.
  RegisterMethod("CheckForWebGLDesktop", &CheckWebGLQuizUI::CheckForWebGLDesktop);
}

void CheckWebGLQuizUI::Awake() {
  PageBridge::Of(device()).Receive(
      "CheckWebGLQuizUI.AutoCheckDeviceOrientationForQuizView", *this,
      [this](const std::string& text) { AutoCheckDeviceOrientationForQuizView(text); });
}

void CheckWebGLQuizUI::Start() {
  Invoke("CheckForWebGLDesktop", kDesktopCheckDelay);
}

void CheckWebGLQuizUI::AutoCheckDeviceOrientationForQuizView(const std::string& orientation) {
  if (orientation == "Landscape") {
    // Logged for every landscape report, even a repeated one, whereas the portrait branch logs
    // only on a change.
    log().Info("Changing to Landscape View for non-mobile devices from : " +
               ScreenOrientationName(device()));
    if (currentWebGLQuizOrientation != webGLScreenOrientationTypes::Landscape) {
      SetQuizWebGLUI(webGLScreenOrientationTypes::Landscape);
    }
  } else if (orientation == "Portrait") {
    if (currentWebGLQuizOrientation != webGLScreenOrientationTypes::Portrait) {
      log().Info("Changing to Portrait View for mobile devices from : " +
                 ScreenOrientationName(device()));
      SetQuizWebGLUI(webGLScreenOrientationTypes::Portrait);
    }
  }
}

void CheckWebGLQuizUI::SetQuizWebGLUI(webGLScreenOrientationTypes recvdScreenOrientation) {
  // Stored before Apply runs, so a failed relayout also counts as current: after a failed
  // "Landscape", another "Landscape" report is dropped, and the next attempt comes only after a
  // "Portrait" one. Direct calls to this method skip that filter.
  currentWebGLQuizOrientation = recvdScreenOrientation;
  std::string failure;
  if (!Apply(recvdScreenOrientation, &failure)) {
    log().Error("Exception at the orientation setting for WebGL!!! -> " + failure);
  }
}

bool CheckWebGLQuizUI::Apply(webGLScreenOrientationTypes orientation, std::string* failure) {
  const WebGLQuizScreenUIData* record = nullptr;
  // With two records for one orientation the first in the list wins. Finding none is not yet a
  // failure: each block below tests the pointer before using it, so with no holder set a missing
  // record still returns true.
  for (const WebGLQuizScreenUIData& candidate : quizScreenSetting) {
    if (candidate.orientationType == orientation) {
      record = &candidate;
      break;
    }
  }
  const auto noRecord = [&] {
    *failure = "no quiz layout for the orientation " + OrientationName(orientation);
    return false;
  };

  if (ps::ui::GridLayoutGroup* grid = characterProgressGridHolder.get()) {
    if (!record) return noRecord();
    const CharacterProgressData& progress = record->characterProgressGridDetails;
    ApplyGrid(*grid, progress.gridDetails, ps::TextAnchor::MiddleCenter,
              ps::ui::GridLayoutGroup::Constraint::FixedRowCount);
    const bool arabic = device().settings().GetString("SelectedLanguagePrefs") == "ar";
    for (const auto& cell : grid->gameObject().children()) {
      if (cell->destroyed()) continue;
      ps::GameObject* picture = ChildNamed(*cell, "characterImg");
      ps::GameObject* counter = ChildNamed(*cell, "questCounterTxt");
      // Cells are changed in order as they are checked. If the third lacks a child, the first two
      // keep their new sizes, and the question picture, question box and answers grid are never
      // reached.
      if (!picture || !counter) {
        *failure = "the progress cell " + cell->name() + " lacks " +
                   (picture ? "questCounterTxt" : "characterImg");
        return false;
      }
      if (auto* rt = picture->GetComponent<ps::ui::RectTransform>()) {
        rt->localScale = progress.characterImgLocalScale;
      }
      SetCounter(*counter, progress);
      if (!arabic) continue;
      const std::string copyName = counter->name() + "_ArabicTranslator";
      for (const auto& copy : counter->children()) {
        // A substring match, so a copy named "questCounterTxt_ArabicTranslator" plus any prefix or
        // suffix is resized too.
        if (copy->name().find(copyName) != std::string::npos) SetCounter(*copy, progress);
      }
    }
  }
  if (ps::ui::RectTransform* picture = questionImgBoxHolder.get()) {
    if (!record) return noRecord();
    picture->localScale = record->questionImageHolderScale;
  }
  if (ps::ui::RectTransform* box = questionTextBoxHolder.get()) {
    if (!record) return noRecord();
    SetSize(*box, record->questionTxtboxWidthHeight);
  }
  if (ps::ui::GridLayoutGroup* answers = answersGridHolder.get()) {
    if (!record) return noRecord();
    ApplyGrid(*answers, record->answersGridDetails, ps::TextAnchor::UpperCenter,
              ps::ui::GridLayoutGroup::Constraint::FixedColumnCount);
  }
  log().Error("New Orientation Set for : " + OrientationName(orientation));
  return true;
}

void DeviceOrientation::Awake() {
  PageBridge::Of(device()).Receive(
      "DeviceOrientation.IsWebGLOrientationLandscape", *this,
      [this](const std::string& text) { IsWebGLOrientationLandscape(text); });
}

// The argument is ignored: either orientation text gives the same log line and leaves the layout
// alone.
void DeviceOrientation::IsWebGLOrientationLandscape(const std::string&) {
  log().Error("This setting does not support non-WebGL Platform");
}

void WebGLScreenFix::Start() {
  StartSequence(FixPixelRatio());
}

ps::Seq WebGLScreenFix::FixPixelRatio() {
  co_await ps::WaitSeconds(kPixelRatioDelay);
  if (const ps::ui::UiSystem* ui = ps::ui::UiSystem::Of(device())) {
    // One side is enough and the limit itself counts: 3840 x 2160 gives 0.5, while 2560 x 1440
    // keeps the screenScale already set.
    if (ui->screen().width >= kLargeScreenPixels || ui->screen().height >= kLargeScreenPixels) {
      screenScale = 0.5f;
    }
  }
  // Sent on every run, also without a UiSystem, when screenScale goes out unchanged.
  PageBridge::Of(device()).SetDevicePixelRatio(screenScale);
}

}  // namespace pawnstride
